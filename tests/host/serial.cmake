# Serial ports and the two-player cable links.
zolta_add_test(serial_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/uart_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serial_links_test.cpp
  LIBS zolta_host)
