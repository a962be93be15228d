# zolta2026 hosting behind routers written for the purpose (tests/net/fake_router).
zolta_add_test(program_router_test TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_router_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/net/fake_router.cpp
  LIBS zolta_net FIXTURES SHOW_GAME.EXE
  DEPENDS zolta2026)
