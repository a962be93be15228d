# The object models: reading the game's table, packs as text, installing a pack in the
# model game, and the program run with a pack.
zolta_nasm(MODEL_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/model_game.asm)
zolta_nasm(FAKE_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../fixtures/fake_game.asm)
zolta_nasm(MODEL_RESTART_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/model_restart_game.asm
  INCLUDES ${CMAKE_CURRENT_LIST_DIR} DEPENDS ${CMAKE_CURRENT_LIST_DIR}/model_game.asm)
zolta_add_test(models_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/model_data_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/model_pack_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_pack_test.cpp
  LIBS zolta_models
  FIXTURES MODEL_GAME.EXE FAKE_GAME.EXE)
zolta_add_test(models_program_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pack_files_test.cpp ${CMAKE_CURRENT_LIST_DIR}/program_objects_test.cpp
  LIBS zolta_ui
  FIXTURES MODEL_GAME.EXE MODEL_RESTART_GAME.EXE
  DEPENDS zolta2026)
zolta_add_fuzz(model_pack_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/model_pack_fuzz.cpp LIBS zolta_models
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/one_model.zobj ${CMAKE_CURRENT_LIST_DIR}/seeds/model_and_object.zobj
  DICT ${CMAKE_CURRENT_LIST_DIR}/model_pack_fuzz.dict RUNS 20000)
# The editing operations on models: deleting, mirror symmetry, shapes and extrusion, and
# the records of undo steps.
zolta_add_test(models_edit_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/model_edit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mirror_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shapes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/extrude_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/model_change_test.cpp
  LIBS zolta_models)
zolta_add_fuzz(model_edit_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/model_edit_fuzz.cpp LIBS zolta_models
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/edit_symmetric.bin ${CMAKE_CURRENT_LIST_DIR}/seeds/edit_shapes.bin
  RUNS 8000)
