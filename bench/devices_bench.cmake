# Cost of the timer and PC speaker per emulated second, across timer frequencies.
zolta_add_bench(devices_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/devices_bench.cpp LIBS zolta_host)
