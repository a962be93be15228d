# The direct link's costs: send, receive, wake-ups per burst, allocations, round trip, throughput.
zolta_add_bench(link_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp LIBS zolta_net)
