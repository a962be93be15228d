# Seconds of YM2203 and YM3812 output at 48000 Hz per second of wall time.
zolta_add_bench(fm_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/fm_bench.cpp LIBS zolta_sound)
