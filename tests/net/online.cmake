# Online races: the rooms session, the rooms link and the online link.
zolta_add_test(net_session_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_test.cpp LIBS zolta_net)
zolta_add_fuzz(net_fuzz_session SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_session.cpp LIBS zolta_net
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/session DICT ${CMAKE_CURRENT_LIST_DIR}/session.dict)
zolta_add_test(net_room_link_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/room_link_test.cpp LIBS zolta_net)
zolta_add_test(net_online_link_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/online_link_test.cpp LIBS zolta_net)
add_executable(net_online_peer ${CMAKE_CURRENT_LIST_DIR}/online_peer.cpp)
target_include_directories(net_online_peer PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(net_online_peer PRIVATE zolta_net)
zolta_add_test(net_online_process_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/online_process_test.cpp LIBS zolta_net
  DEFINITIONS ZOLTA_ONLINE_PEER="$<TARGET_FILE:net_online_peer>"
  DEPENDS net_online_peer)
zolta_add_test(net_online_scripted_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/online_scripted_test.cpp LIBS zolta_net)
