// The program-wide chords and the character a key typed, as every screen reads them: Alt+Q
// by the letter with the left Alt or without a typed character, AltGr's characters as text,
// and punctuation shortcuts by what was typed.
#include "platform/key_chords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zolta {
namespace {

SDL_KeyboardEvent key(SDL_Keycode sym, uint16_t mod = 0) {
  SDL_KeyboardEvent e{};
  e.type = SDL_KEYDOWN;
  e.state = SDL_PRESSED;
  e.keysym.sym = sym;
  e.keysym.scancode = SDL_SCANCODE_UNKNOWN;
  e.keysym.mod = mod;
  return e;
}

TEST(KeyChords, QuitAndFullScreenOnEveryLayout) {
  struct Case {
    SDL_Keycode sym;
    uint16_t mod;
    const char* typed;
    ProgramKey expected;
    const char* what;
  };
  const Case cases[] = {
      {SDLK_q, KMOD_LALT, "q", ProgramKey::quit, "left Alt+Q typing its letter"},
      {SDLK_q, KMOD_LALT, "", ProgramKey::quit, "left Alt+Q, text input off"},
      {SDLK_q, KMOD_RALT, "", ProgramKey::quit, "a right Alt that types nothing"},
      {SDLK_q, KMOD_RALT | KMOD_LSHIFT, "Q", ProgramKey::quit, "a plain right Alt (US), Shift held"},
      {SDLK_q, KMOD_RALT, "@", ProgramKey::none, "German AltGr+Q types @"},
      {SDLK_q, KMOD_LALT | KMOD_RALT, "@", ProgramKey::quit, "the left Alt held too"},
      {SDLK_q, KMOD_LALT | KMOD_LCTRL, "", ProgramKey::none, "Ctrl+Alt+Q"},
      {SDLK_a, KMOD_LALT, "a", ProgramKey::none, "French Alt+A, the key where US has Q"},
      {SDLK_q, 0, "q", ProgramKey::none, "Q alone"},
      {SDLK_F11, 0, "", ProgramKey::fullscreen, "F11"},
      {SDLK_RETURN, KMOD_LALT, "", ProgramKey::fullscreen, "Alt+Enter"},
      {SDLK_KP_ENTER, KMOD_RALT, "", ProgramKey::fullscreen, "right Alt+keypad Enter"},
      {SDLK_RETURN, 0, "", ProgramKey::none, "Enter"},
  };
  for (const Case& c : cases) EXPECT_EQ(program_key(key(c.sym, c.mod), c.typed), c.expected) << c.what;
}

TEST(KeyChords, ShortcutsMatchTheCharacterTyped) {
  constexpr std::string_view kTyped = "[]+=-,.;'";
  struct Case {
    SDL_Keycode sym;
    const char* typed;
    SDL_Keycode expected;
    const char* what;
  };
  const Case cases[] = {
      {SDLK_COMMA, ";", SDLK_SEMICOLON, "German Shift+comma"},
      {'#', "'", SDLK_QUOTE, "German Shift+#"},
      {SDLK_SEMICOLON, ".", SDLK_PERIOD, "French Shift+semicolon"},
      {SDLK_8, "[", SDLK_LEFTBRACKET, "German AltGr+8"},
      {SDLK_4, "'", SDLK_QUOTE, "French 4 key unshifted"},
      {SDLK_4, "$", SDLK_4, "US Shift+4: not a shortcut character, the digit"},
      {SDLK_1, "&", SDLK_1, "French 1 key unshifted"},
      {SDLK_e, "\xE2\x82\xAC", SDLK_UNKNOWN, "German AltGr+E types the euro sign"},
      {SDLK_q, "@", SDLK_UNKNOWN, "German AltGr+Q types @"},
      {SDLK_w, "W", SDLK_w, "Shift+W"},
      {SDLK_s, "", SDLK_s, "Ctrl+S types nothing"},
      {SDLK_LEFTBRACKET, "", SDLK_LEFTBRACKET, "a scripted key, no text"},
      {SDLK_F1, "", SDLK_F1, "a named key"},
  };
  for (const Case& c : cases) {
    SDL_Keysym sym{};
    sym.sym = c.sym;
    EXPECT_EQ(shortcut_key(sym, c.typed, kTyped), c.expected) << c.what;
  }
}

// The text event SDL queues behind a key-down is read at the head of the queue, and taken
// only when asked.
TEST(KeyChords, TheTypedTextIsTheQueuedTextEvent) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_KeyboardEvent typed = key(SDLK_q, KMOD_RALT);
  typed.windowID = 1;  // a key of the window
  EXPECT_EQ(typed_text(typed, true), "");
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "@");
  ASSERT_EQ(SDL_PushEvent(&text), 1);
  EXPECT_EQ(typed_text(key(SDLK_q, KMOD_RALT), false), "") << "a key the program made types nothing";
  EXPECT_EQ(typed_text(typed, false), "@");
  EXPECT_EQ(typed_text(typed, true), "@");
  EXPECT_EQ(typed_text(typed, false), "");

  // A key-up at the head: the text behind it belongs to another key.
  SDL_Event up{};
  up.type = SDL_KEYUP;
  ASSERT_EQ(SDL_PushEvent(&up), 1);
  ASSERT_EQ(SDL_PushEvent(&text), 1);
  EXPECT_EQ(typed_text(typed, true), "");
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT), 1);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace zolta
