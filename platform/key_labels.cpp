/*
 * Answers questions about the layout from SDL's keycodes and, in builds with X11, from the X
 * keymap. key_label turns to X only where SDL has no character for a position, while altgr_keys
 * searches the keymap the other way, from a character to the key that types it, and altgr_note
 * joins its answers into one line. When the window isn't an X11 one, x_keymap gives nothing:
 * labels fall back to the scancode's name and the AltGr texts stay empty.
 */
#include "platform/key_labels.h"

#include <array>
#include <optional>
#include <utility>

#include <SDL_syswm.h>

#if defined(ZOLTA_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#define ZOLTA_KEYMAP_X11 1
#endif

namespace zolta {
namespace {

// A printable character as a label (SDL's name of its keycode): ASCII letters in capitals.
std::string character_label(char32_t c) { return SDL_GetKeyName(static_cast<SDL_Keycode>(c)); }

#ifdef ZOLTA_KEYMAP_X11

// The X keycodes (evdev) of the main block's punctuation positions, where a layout may put
// a dead key, which SDL leaves without a keycode.
constexpr std::array<std::pair<SDL_Scancode, int>, 12> kPunctuationKeycodes = {{
    {SDL_SCANCODE_GRAVE, 49},
    {SDL_SCANCODE_MINUS, 20},
    {SDL_SCANCODE_EQUALS, 21},
    {SDL_SCANCODE_LEFTBRACKET, 34},
    {SDL_SCANCODE_RIGHTBRACKET, 35},
    {SDL_SCANCODE_SEMICOLON, 47},
    {SDL_SCANCODE_APOSTROPHE, 48},
    {SDL_SCANCODE_BACKSLASH, 51},
    {SDL_SCANCODE_COMMA, 59},
    {SDL_SCANCODE_PERIOD, 60},
    {SDL_SCANCODE_SLASH, 61},
    {SDL_SCANCODE_NONUSBACKSLASH, 94},
}};

// The accent a dead key puts on the next letter, as the key shows it.
char32_t dead_key_accent(KeySym sym) {
  // The accents are given as characters that stand alone, by code point. A dead key with no case
  // here gives 0, which callers take as "no character".
  switch (sym) {
    case XK_dead_grave: return '`';
    case XK_dead_acute: return 0xB4;
    case XK_dead_circumflex: return '^';
    case XK_dead_tilde: return '~';
    case XK_dead_macron: return 0xAF;
    case XK_dead_diaeresis: return 0xA8;
    case XK_dead_abovering: return 0xB0;
    case XK_dead_cedilla: return 0xB8;
    default: return 0;
  }
}

// The character a keysym types (Latin-1 keysyms are their code points), or 0.
char32_t keysym_character(KeySym sym) {
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return static_cast<char32_t>(sym);
  // Other Unicode keysyms carry the code point in their low 24 bits under a top byte of 0x01:
  // 0x010020AC is U+20AC, "€".
  if ((sym & 0xFF000000) == 0x01000000) return static_cast<char32_t>(sym & 0x00FFFFFF);
  return dead_key_accent(sym);
}

// The display is SDL's own connection, only borrowed here, so it must not be closed. The group is
// the active one of the configured layouts.
struct XKeymap {
  Display* display = nullptr;
  unsigned group = 0;
};

std::optional<XKeymap> x_keymap(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads the version to learn which struct layout the caller was built with, so it has to be
  // set before the call.
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  XKeymap keymap{info.info.x11.display, 0};
  XkbStateRec state{};
  // If the state can't be read, the group stays 0, the first layout.
  if (XkbGetState(keymap.display, XkbUseCoreKbd, &state) == Success) keymap.group = state.group;
  return keymap;
}

KeySym keysym_at(const XKeymap& keymap, int keycode, unsigned level) {
  return XkbKeycodeToKeysym(keymap.display, static_cast<KeyCode>(keycode), keymap.group, level);
}

#endif

}  // namespace

std::string key_label(SDL_Window* window, SDL_Scancode code) {
  const SDL_Keycode key = SDL_GetKeyFromScancode(code);
  // Keys without a character, such as F1, have the mask bit set. Return, Escape, Tab and Space
  // fall to the lower bound and Delete is ruled out by name, so these get their scancode names
  // below.
  if (key > ' ' && (key & SDLK_SCANCODE_MASK) == 0 && key != SDLK_DELETE) {
    return character_label(static_cast<char32_t>(key));
  }
#ifdef ZOLTA_KEYMAP_X11
  for (const auto& [scancode, keycode] : kPunctuationKeycodes) {
    if (scancode != code) continue;
    if (const auto keymap = x_keymap(window)) {
      if (const char32_t c = keysym_character(keysym_at(*keymap, keycode, 0))) return character_label(c);
    }
  }
#else
  (void)window;
#endif
  return SDL_GetScancodeName(code);
}

std::string altgr_keys(SDL_Window* window, char c) {
#ifdef ZOLTA_KEYMAP_X11
  const auto keymap = x_keymap(window);
  if (!keymap || c < 0x20 || c > 0x7E) return {};
  const auto wanted = static_cast<KeySym>(static_cast<unsigned char>(c));
  std::string found;
  // X keycodes run from 8 to 255.
  for (int keycode = 8; keycode < 256; ++keycode) {
    for (unsigned level = 0; level < 4; ++level) {
      if (keysym_at(*keymap, keycode, level) != wanted) continue;
      // Leaves at once even when an AltGr combination was found earlier, because a later key may
      // type the character plainly.
      if (level < 2) return {};  // a key alone or with Shift types it
      // The first combination is kept; the search goes on only to look for a plain key.
      if (!found.empty()) continue;
      const char32_t base = keysym_character(keysym_at(*keymap, keycode, 0));
      // The key is named by what it types unmodified: "[" at level 2 of the key that types "8"
      // gives "AltGr+8". With no such character `found` stays empty, and a later key can still
      // fill it.
      if (base != 0) found = std::string(level == 3 ? "AltGr+Shift+" : "AltGr+") + character_label(base);
    }
  }
  return found;
#else
  (void)window;
  (void)c;
  return {};
#endif
}

std::string altgr_note(SDL_Window* window, std::string_view characters) {
  std::string note;
  for (const char c : characters) {
    const std::string keys = altgr_keys(window, c);
    if (keys.empty()) continue;
    note += (note.empty() ? "On this keyboard: " : ", ") + std::string(1, c) + " is " + keys;
  }
  return note.empty() ? note : note + ".";
}

}  // namespace zolta
