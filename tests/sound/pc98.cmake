# The PC-98 FM music: the driver machine on a stand-in driver, its cues and backend.
zolta_nasm(pc98_driver.bin SOURCE ${CMAKE_CURRENT_LIST_DIR}/pc98_driver.asm)
foreach(variant usual moved offgrid)
  zolta_nasm(pc98_exe_${variant}.exe SOURCE ${CMAKE_CURRENT_LIST_DIR}/pc98_exe_${variant}.asm
    INCLUDES ${CMAKE_CURRENT_BINARY_DIR} DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/pc98_driver.bin
      ${CMAKE_CURRENT_LIST_DIR}/pc98_exe.inc)
endforeach()
zolta_add_test(pc98_sound_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pc98_sound_test.cpp
  LIBS zolta_sound zolta_game zolta_host zolta_assets
  FIXTURES pc98_exe_usual.exe pc98_exe_moved.exe pc98_exe_offgrid.exe)
zolta_nasm(PC98_CUE_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/pc98_cue_game.asm)
zolta_add_test(pc98_cues_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pc98_cues_test.cpp
  LIBS zolta_sound zolta_game zolta_host zolta_assets
  FIXTURES PC98_CUE_GAME.EXE pc98_exe_usual.exe)
zolta_nasm(SOUND_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../game/sound_game.asm)
zolta_add_test(program_pc98_music_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_pc98_music_test.cpp
  FIXTURES SOUND_GAME.EXE pc98_exe_usual.exe
  DEPENDS zolta2026)
zolta_add_fuzz(pc98_sound_fuzz
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/pc98_sound_fuzz.cpp
  LIBS zolta_sound zolta_game zolta_host zolta_assets
  SEEDS ${CMAKE_CURRENT_BINARY_DIR}/pc98_exe_moved.exe
  RUNS 3000)
add_dependencies(pc98_sound_fuzz pc98_sound_test_fixtures)
