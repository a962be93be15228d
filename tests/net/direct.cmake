# Direct races: frames, handshake texts, proofs, offers, the host and the guest.
zolta_add_test(net_direct_protocol_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/direct_protocol_test.cpp LIBS zolta_net)

set(direct_seeds ${CMAKE_CURRENT_LIST_DIR}/seeds/direct)
zolta_add_fuzz(net_fuzz_direct_frames SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_direct_frames.cpp LIBS zolta_net
  SEEDS ${direct_seeds}/frames.bin)
zolta_add_fuzz(net_fuzz_direct_offer SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_direct_offer.cpp LIBS zolta_net
  SEEDS ${direct_seeds}/offer.txt DICT ${CMAKE_CURRENT_LIST_DIR}/direct_offer.dict)
zolta_add_test(net_direct_host_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/direct_host_test.cpp LIBS zolta_net)
zolta_add_test(net_direct_join_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/direct_join_test.cpp LIBS zolta_net)
zolta_add_fuzz(net_fuzz_direct_handshake SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz_direct_handshake.cpp LIBS zolta_net
  SEEDS ${direct_seeds}/challenge.bin ${direct_seeds}/hello.txt ${direct_seeds}/welcome.txt
  DICT ${CMAKE_CURRENT_LIST_DIR}/direct_handshake.dict)
