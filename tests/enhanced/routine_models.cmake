# The city's code-drawn objects as editable models.
zolta_add_test(enhanced_routine_model_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/routine_model_test.cpp
  LIBS zolta_enhanced zolta_models)
