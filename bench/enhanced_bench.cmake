# enhanced_bench: the Enhanced view's frame (main and mirror scene built, presented with
# the depth pass) at 1920x1080 on the synthetic 5 x 5 city.
zolta_add_bench(enhanced_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/enhanced_bench.cpp LIBS zolta_app)
