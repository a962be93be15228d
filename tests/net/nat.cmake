# Router port mapping, STUN and reachability advice.
zolta_add_fuzz(net_fuzz_upnp SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_upnp.cpp LIBS zolta_net
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/upnp DICT ${CMAKE_CURRENT_LIST_DIR}/upnp.dict)
zolta_add_test(net_nat_unit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/nat_unit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upnp_test.cpp LIBS zolta_net)
zolta_add_test(net_port_mapper_test TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_mapper_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_router.cpp
  LIBS zolta_net)
zolta_add_fuzz(net_fuzz_stun SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_stun.cpp LIBS zolta_net
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/stun/answer.bin)
