# The view orders a race start makes for the largest model the game accepts.
zolta_add_bench(model_orders_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_orders_bench.cpp LIBS zolta_models)
