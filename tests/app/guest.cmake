# zolta2026 on a game program that writes without end: what it logs and what it saves
# stay bounded.
zolta_nasm(HOSTILE_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/hostile_game.asm)
zolta_add_test(program_guest_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_guest_test.cpp
  LIBS zolta_app zolta_host
  FIXTURES HOSTILE_GAME.EXE
  DEPENDS zolta2026)

# The gate that holds back floods of log lines.
zolta_add_test(log_gate_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_gate_test.cpp
  LIBS zolta_platform)
