# Serial ports and the two-player cable links.
zolta_nasm(SERIAL_SENDER.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/serial_sender.asm)
zolta_nasm(SERIAL_ECHO.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/serial_echo.asm)
zolta_add_test(serial_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/uart_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serial_links_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/serial_machines_test.cpp
  LIBS zolta_host zolta_assets
  FIXTURES SERIAL_SENDER.EXE SERIAL_ECHO.EXE)
