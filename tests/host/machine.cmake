# The whole machine, its BIOS and DOS services, and the fake game booted in it.
zolta_nasm(FAKE_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../fixtures/fake_game.asm)
zolta_nasm(BUSY_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../fixtures/busy_game.asm)
zolta_nasm(DOS_SEED.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/dos_loader_seed.asm)
zolta_add_test(bios_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bios_services_test.cpp ${CMAKE_CURRENT_LIST_DIR}/bios_input_test.cpp
  LIBS zolta_host)
zolta_add_test(dos_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dos_loader_test.cpp ${CMAKE_CURRENT_LIST_DIR}/dos_memory_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dos_files_test.cpp ${CMAKE_CURRENT_LIST_DIR}/dos_services_test.cpp
  LIBS zolta_host
  FIXTURES FAKE_GAME.EXE)
zolta_add_test(machine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/machine_time_test.cpp ${CMAKE_CURRENT_LIST_DIR}/machine_ports_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/machine_boot_test.cpp
  LIBS zolta_host
  FIXTURES FAKE_GAME.EXE BUSY_GAME.EXE)
zolta_add_fuzz(dos_loader_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/dos_loader_fuzz.cpp LIBS zolta_host
  SEEDS ${CMAKE_CURRENT_BINARY_DIR}/DOS_SEED.EXE RUNS 3000)
add_custom_target(dos_loader_fuzz_seed DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/DOS_SEED.EXE)
add_dependencies(dos_loader_fuzz dos_loader_fuzz_seed)
