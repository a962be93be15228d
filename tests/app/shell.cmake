# The shell's building blocks: settings, command line, canvas, audio, BMP, gamepad, scan codes,
# the program-wide chords, the runtime folder.
zolta_add_test(shell_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xdg_paths_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/canvas_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scancode_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_chords_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_bmp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gamepad_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data_types_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/runtime_dir_test.cpp
  LIBS zolta_app)

zolta_add_fuzz(settings_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/settings_fuzz.cpp LIBS zolta_platform
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/settings_fuzz_seeds DICT ${CMAKE_CURRENT_LIST_DIR}/settings_fuzz.dict)
zolta_add_fuzz(options_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/options_fuzz.cpp LIBS zolta_app_options
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/options_fuzz_seeds DICT ${CMAKE_CURRENT_LIST_DIR}/options_fuzz.dict)
zolta_add_fuzz(characters_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/characters_fuzz.cpp LIBS zolta_platform
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/characters_fuzz_seeds)
