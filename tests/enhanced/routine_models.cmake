# The city's code-drawn objects as editable models.
zolta_add_test(enhanced_routine_model_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/routine_model_test.cpp
  LIBS zolta_enhanced zolta_models)
zolta_add_fuzz(enhanced_routine_model_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/routine_model_fuzz.cpp
  LIBS zolta_enhanced zolta_models
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/routine.bin ${CMAKE_CURRENT_LIST_DIR}/fuzz/routine_random.bin RUNS 20000)
