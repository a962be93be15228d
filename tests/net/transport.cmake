# Network transport: addresses, sockets, text helpers, WebSocket, reliable stream.
zolta_add_test(net_address_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/address_test.cpp ${CMAKE_CURRENT_LIST_DIR}/socket_test.cpp
  LIBS zolta_net)
zolta_add_test(net_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp LIBS zolta_net)
zolta_add_test(net_ws_protocol_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ws_protocol_test.cpp LIBS zolta_net)
zolta_add_test(net_stream_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_carrier_test.cpp ${CMAKE_CURRENT_LIST_DIR}/stream_backlog_test.cpp LIBS zolta_net)
zolta_add_test(net_ws_connection_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ws_connection_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scripted_server.cpp LIBS zolta_net)
zolta_add_fuzz(net_fuzz_json SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_json.cpp LIBS zolta_net
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/object.json ${CMAKE_CURRENT_LIST_DIR}/seeds/server_url.txt
  DICT ${CMAKE_CURRENT_LIST_DIR}/net_fuzz_json.dict)
zolta_add_fuzz(net_fuzz_ws_frames SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_ws_frames.cpp LIBS zolta_net
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/frames.bin)
zolta_add_fuzz(net_fuzz_ws_handshake SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_ws_handshake.cpp LIBS zolta_net
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/answer.http DICT ${CMAKE_CURRENT_LIST_DIR}/net_fuzz_ws_handshake.dict)
zolta_add_fuzz(net_fuzz_stream_message SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_stream_message.cpp LIBS zolta_net
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/message.bin)
