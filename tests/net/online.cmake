# Online races: the rooms session, the rooms link and the online link.
zolta_add_test(net_session_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_test.cpp LIBS zolta_net)
zolta_add_fuzz(net_fuzz_session SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_session.cpp LIBS zolta_net
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/session DICT ${CMAKE_CURRENT_LIST_DIR}/session.dict)
