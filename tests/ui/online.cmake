# Online races: the shared set-up, the set-up without screens, the online race screen
# and invite forwarding, in-process and as zolta2026 itself.
zolta_add_test(online_setup_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/online_setup_test.cpp LIBS zolta_ui)
zolta_add_test(online_screen_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/online_screen_test.cpp LIBS zolta_ui)
zolta_add_test(connect_online_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/connect_online_test.cpp
  LIBS zolta_ui)
zolta_nasm(TWO_PLAYER_GAME.EXE SOURCE ${PROJECT_SOURCE_DIR}/tests/game/two_player_game.asm)
zolta_add_test(program_online_test TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_online_test.cpp
  LIBS zolta_app zolta_ui zolta_game FIXTURES SHOW_GAME.EXE TWO_PLAYER_GAME.EXE
  DEFINITIONS ZOLTA_NET_TEST_DIR="${PROJECT_SOURCE_DIR}/tests/net"
  DEPENDS zolta2026)
zolta_add_test(program_online_screen_test TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_online_screen_test.cpp
  LIBS zolta_app zolta_ui zolta_net FIXTURES SHOW_GAME.EXE
  DEFINITIONS ZOLTA_NET_TEST_DIR="${PROJECT_SOURCE_DIR}/tests/net"
  DEPENDS zolta2026)
zolta_add_test(program_online_peer_test TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_online_peer_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/net/scripted_server.cpp
  LIBS zolta_app zolta_ui zolta_net zolta_game FIXTURES SHOW_GAME.EXE
  DEPENDS zolta2026)
zolta_add_test(program_offline_test TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_offline_test.cpp
  LIBS zolta_net FIXTURES SHOW_GAME.EXE
  DEPENDS zolta2026)
