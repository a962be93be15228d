# Codes, invites, race settings, link status, LAN discovery and the invite hand-over channel.
zolta_add_test(net_codes_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/codes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/race_settings_test.cpp ${CMAKE_CURRENT_LIST_DIR}/lan_test.cpp LIBS zolta_net)
zolta_add_test(net_lan_veth_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lan_veth_test.cpp
  LIBS zolta_net)
zolta_add_test(net_instance_channel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/instance_channel_test.cpp LIBS zolta_net)

set(seeds ${CMAKE_CURRENT_LIST_DIR}/seeds)
zolta_add_fuzz(net_fuzz_codes SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_codes.cpp LIBS zolta_net
  SEEDS ${seeds}/codes/short.txt ${seeds}/codes/long.txt ${seeds}/codes/room.txt
  DICT ${CMAKE_CURRENT_LIST_DIR}/codes.dict)
zolta_add_fuzz(net_fuzz_invite SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_invite.cpp LIBS zolta_net
  SEEDS ${seeds}/invite/sentence.txt ${seeds}/invite/app.txt ${seeds}/invite/web.txt
  DICT ${CMAKE_CURRENT_LIST_DIR}/invite.dict)
zolta_add_fuzz(net_fuzz_lan_answer SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_lan_answer.cpp LIBS zolta_net
  SEEDS ${seeds}/lan/answer.txt ${seeds}/lan/plain.txt DICT ${CMAKE_CURRENT_LIST_DIR}/lan_answer.dict)
zolta_add_fuzz(net_fuzz_race_settings SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_race_settings.cpp LIBS zolta_net
  SEEDS ${seeds}/settings/pairs.txt DICT ${CMAKE_CURRENT_LIST_DIR}/race_settings.dict)
zolta_add_fuzz(net_fuzz_invite_request SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_invite_request.cpp LIBS zolta_net
  SEEDS ${seeds}/request/room.txt ${seeds}/request/two.txt DICT ${CMAKE_CURRENT_LIST_DIR}/invite_request.dict)
