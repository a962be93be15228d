# Network transport: addresses, sockets, text helpers, WebSocket, reliable stream.
zolta_add_test(net_address_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/address_test.cpp ${CMAKE_CURRENT_LIST_DIR}/socket_test.cpp
  LIBS zolta_net)
zolta_add_test(net_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp LIBS zolta_net)
zolta_add_test(net_ws_protocol_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ws_protocol_test.cpp LIBS zolta_net)
zolta_add_test(net_stream_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_carrier_test.cpp LIBS zolta_net)
zolta_add_test(net_ws_connection_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ws_connection_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scripted_server.cpp ${CMAKE_CURRENT_LIST_DIR}/test_support.cpp LIBS zolta_net)
