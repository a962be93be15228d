# Presenting race frames with a 20,000-triangle scene at 1920x1080.
zolta_add_bench(presenter_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/presenter_bench.cpp LIBS zolta_platform)
