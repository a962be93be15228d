# `cmake --install` of the build into a temporary prefix and home: the installed programs,
# their desktop entries, icons, metainfo and manual pages, the modes of what it makes, the
# zolta2026:// link handler and the uninstaller; and a packager's fresh build tree.
zolta_nasm(SHOW_GAME.EXE SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/show_game.asm)
zolta_add_test(install_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_test.cpp ${CMAKE_CURRENT_LIST_DIR}/removal_test.cpp
  LIBS zolta_platform
  FIXTURES SHOW_GAME.EXE
  DEFINITIONS ZOLTA_CMAKE="${CMAKE_COMMAND}" ZOLTA_APP_ID="org.zolta2026.Zolta2026" ZOLTA_VERSION="${PROJECT_VERSION}"
  DEPENDS zolta2026 zolta_sfx zolta_icons zolta_man_pages)
