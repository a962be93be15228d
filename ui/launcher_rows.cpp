/*
 * Answers for one row of the launch menu at a time: its label, value text, warning and help, and
 * what a step left or right does to its setting. The row number ties it all together, as the place
 * in the label table and the case in each switch, so a row added or moved must change in all of
 * them and in the row constants of the header. No state is held here: the functions work on the
 * Settings they are given, and only change_value writes to it. After a change the caller asks
 * value and help_text again for the new words. The identifying of ZOLTA.EXE stands apart from the
 * rows and needs only the game folder.
 */
#include "ui/launcher_rows.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "assets/paths.h"
#include "assets/printable.h"
#include "assets/user_folder.h"
#include "ui/map_files.h"
#include "ui/name_list.h"
#include "ui/pack_files.h"

namespace zolta::ui {
namespace {

// A folder named in the help, at most this long: three lines of the smallest window.
constexpr size_t kShownPathBytes = 160;

// A label's place in the table is its row number. One entry too many doesn't compile, but one too
// few does and leaves a null pointer at the end, which row_label would hand out, so kRowCount and
// this list change together.
constexpr std::array<const char*, kRowCount> kLabels = {
    "Game folder", "Preset",       "Frame rate", "PC speed",    "Draw distance", "Resolution", "Depth buffer",
    "Colours",     "Skyline",      "Graphics",   "Sound effects", "Music",       "Driving",    "Lane centering",
    "Traffic",     "Freeways",     "Map",        "Objects",     "Joystick",      "Display",    "Scaling",
    "This screen", "Play",         "Online race", "Quit"};

// The index is clamped, so a number outside the list shows the nearest end instead of reading past
// it: with three texts, 7 gives the last and -1 the first. The list must hold at least one text,
// since the upper bound would otherwise fall below the lower. The pointer stays good after the
// list is gone because the texts are literals.
const char* pick(int32_t index, std::initializer_list<const char*> texts) {
  const int32_t n = static_cast<int32_t>(texts.size());
  return texts.begin()[std::clamp(index, 0, n - 1)];
}

// Steps around in a ring of n values. C++ keeps the sign of the left side in a remainder, so n is
// added before the second one: from 0 with d -1 and n 3, -1 becomes 2, and from 2 with d +1, 3
// becomes 0.
void cycle(int32_t& field, int d, int32_t n) { field = ((field + d) % n + n) % n; }

// Toggling rows: 0 and 1 swap, any other value becomes 0.
void toggle(int32_t& field) { field = field == 0 ? 1 : 0; }

// The empty name goes in front of the list, since an empty setting means the original, and the
// names form a ring with it. With A and B in the folder the ring is empty, A, B: Right from B
// gives the empty name, Left from the empty name gives B. A current name that is no longer in the
// list counts as the original's place, so Right leads to the first name. With no names at all the
// ring has one entry and the result is the empty name.
std::string step_name(std::vector<std::string> names, const std::string& current, int d) {
  names.insert(names.begin(), std::string());
  const int count = static_cast<int>(names.size());
  const auto found = std::find(names.begin(), names.end(), current);
  const int position = found == names.end() ? 0 : static_cast<int>(found - names.begin());
  return names[static_cast<size_t>(((position + d) % count + count) % count)];
}

}  // namespace

// Reading and identifying have a try block each, so that the note can tell a file that can't be
// read from one that isn't a DOS program. Both failures return with known still false. A program
// that is identified but not known gets the third note, which says what the player loses.
DosRelease dos_release(const GameDir& game) {
  DosRelease release;
  std::vector<uint8_t> exe;
  try {
    exe = game.read("ZOLTA.EXE");
  } catch (const std::exception&) {
    release.note = "ZOLTA.EXE can't be read";
    return release;
  }
  try {
    release.known = identify_zolta_exe(exe).known;
  } catch (const std::exception&) {
    release.note = "ZOLTA.EXE is not a DOS program";
    return release;
  }
  // The game patches and the Enhanced 3D view find the game's code where v1.1 has it.
  release.note = release.known ? "v1.1, English" : "unknown release: no Enhanced 3D view";
  return release;
}

// A row outside 0 to 24 gives an empty label rather than a read past the table.
const char* row_label(int row) { return row >= 0 && row < kRowCount ? kLabels[static_cast<size_t>(row)] : ""; }

// Only these three rows can choose something taken from another version of the game: graphics 1
// and music 2 need the PC-98 files, graphics 2 and effects 3 the Macintosh ones. The setting is
// only looked at, never put back, so the player's choice stays as it is while the files are
// absent.
bool files_missing(int row, const Settings& s, const Extras& extras) {
  switch (row) {
    case 9: return (s.graphics == 1 && !extras.pc98) || (s.graphics == 2 && !extras.mac);
    case 10: return s.effects == 3 && !extras.mac;
    case 11: return s.music == 2 && !extras.pc98;
    default: return false;
  }
}

// Numbered settings go through pick or a clamp before they index a text, so a number out of range
// still shows a value. The skyline has no clamp: 0 is the hills and everything else the painted
// backdrop, in line with toggle, which turns every other value into 0. The three button rows have
// no case and give an empty text.
std::string value(int row, const Settings& s, const GameDirSearch& search, const Extras& extras) {
  // The two word tables: sound effects and music.
  static constexpr std::array<const char*, 4> kEffectNames = {"Off", "PC speaker (original)", "AdLib (FM)",
                                                              "Macintosh (digitized)"};
  static constexpr std::array<const char*, 3> kMusicNames = {"Off", "Original", "PC-98 (YM2203 FM)"};
  std::string text;
  switch (row) {
    case 0:
      // The path is read only once the DOS version is known to be there; without it the row itself
      // tells the player what to do.
      text = search.versions.dos ? shown_path(*search.versions.dos) : "Not found - Enter to choose";
      break;
    // The preset's enumerator is used as a number, so these three texts must stand in the order of
    // Settings::Preset.
    case 1: text = pick(static_cast<int32_t>(s.preset()), {"Classic (1989)", "Enhanced", "Custom"}); break;
    case 2: text = pick(s.frame_rate, {"Smooth (display rate)", "Original"}); break;
    case 3: text = pick(s.pc, {"Fast PC (30 fps)", "1989 PC/AT (12 MHz)"}); break;
    case 4: text = pick(s.draw_distance, {"Original", "Extended", "Maximum (whole city)"}); break;
    case 5: text = pick(s.view_resolution, {"Display", "Original 320x200"}); break;
    case 6: text = s.depth_buffer ? extras.depth_on : "Off (original order)"; break;
    case 7: text = s.dither ? "Dithered (original)" : "Blended"; break;
    case 8: text = s.skyline == 0 ? "Hills only" : "Painted (original)"; break;
    case 9: text = pick(s.graphics, {"DOS (original)", "PC-98", "Macintosh"}); break;
    // The upper bound here and on the music row is the last index of its word table. A new entry
    // needs the bound raised, and the count given to cycle in change_value too, or the row could
    // never reach or show it.
    case 10: text = kEffectNames[static_cast<size_t>(std::clamp(s.effects, 0, 3))]; break;
    case 11: text = kMusicNames[static_cast<size_t>(std::clamp(s.music, 0, 2))]; break;
    case 12: text = s.improved_driving ? "Improved (drifts, jumps)" : "Original"; break;
    case 13: text = s.lane_centering ? "On (slight)" : "Off"; break;
    case 14: text = s.smooth_traffic ? "Smooth (no pop-in)" : "Original"; break;
    case 15: text = s.freeways ? "On (original)" : "Off (one connected city)"; break;
    // An empty name is the original city, the same value step_name puts at the front of its list;
    // the Objects row works alike.
    case 16: text = s.map.empty() ? "Original" : shown_text(s.map, kNameBytes); break;
    case 17: text = s.objects.empty() ? "Original" : shown_text(s.objects, kNameBytes); break;
    case 18: text = pick(s.joystick, {"Auto", "On", "Off"}); break;
    case 19: text = s.fullscreen ? "Full screen" : "Window"; break;
    case 20: text = pick(s.scaling, {"Sharp pixels", "Smooth"}); break;
    case 21: text = s.launcher ? "Show at start" : "Skip at start"; break;
    default: break;
  }
  // This comes after the switch so that the warning follows the chosen text instead of replacing
  // it, as in "PC-98 - files missing".
  if (files_missing(row, s, extras)) text += " - files missing";
  return text;
}

// Most rows choose the text by the setting's current value, so the help must be asked for again
// after each change. Row 0 alone is put together at run time; the others return literals. A row
// outside the menu gives an empty text.
std::string help_text(int row, const Settings& s) {
  switch (row) {
    case 0: {
      std::string text =
          "The folder with your copies of ZOLTA!: the DOS files, and the PC-98 and Mac versions if you have them, "
          "each in a folder of its own (any names). Enter: choose another folder.";
      // Where an installed copy's player puts the game, which the search finds by itself.
      const std::filesystem::path user_game = user_game_folder();
      // With no such folder the sentence is left out, since it would name nothing. The path is
      // shortened by shown_from_home before the length limit is applied.
      if (!user_game.empty()) {
        text += " Files copied into " + printable_text(shown_from_home(user_game), kShownPathBytes) +
                " are found without choosing.";
      }
      return text;
    }
    case 1:
      return "Classic is ZOLTA! as it was in 1989. Enhanced turns on the smooth frame rate, a fast PC and the whole "
             "city in view. Changing an option below makes it Custom.";
    case 2:
      return s.frame_rate == 0 ? "The race is drawn at your display's refresh rate, blending between the game's own "
                                 "frames. The game logic is unchanged."
                               : "Only the frames the game draws itself: about 30 per second on the fast PC, 12-17 "
                                 "on the 1989 PC/AT.";
    case 3:
      return s.pc == 0 ? "A fast 386/486: the game runs at its own 30 fps limit and turns on its rear-view mirror and "
                         "building windows."
                       : "A 12 MHz PC/AT as in 1989: 12-17 frames per second; mirror and building windows start off "
                         "(F6 and W toggle them).";
    case 4:
      if (s.draw_distance == 0) return "The game's own 3D view: about two blocks ahead, at 320x200.";
      if (s.draw_distance == 1) return "The long-distance 3D view, eight blocks around you.";
      // Reached by 2 and by every other number left over, so the last text of a numbered row also
      // serves as its default; graphics, effects and music end the same way.
      return "The whole city at once, to the horizon, with all its traffic and pedestrians: nothing pops in.";
    case 5:
      return s.view_resolution == 0 ? "The long-distance 3D view is drawn at your display's full resolution: smooth "
                                      "edges and fine lines."
                                    : "The long-distance 3D view is drawn at the original's 320x200 and enlarged "
                                      "like the rest of the game, with every enhancement kept.";
    case 6:
      return s.depth_buffer ? "Nearer things always cover farther ones, and the whole city's traffic and pedestrians "
                              "are drawn. Needs OpenGL 3.3; without, it works as Off."
                            : "The original's back-to-front drawing. Traffic and pedestrians appear as you near "
                              "them, as in the original, so none show through the scenery.";
    case 7:
      return s.dither ? "The shades the original makes of two colours in a checkerboard (the dark sides of buildings, "
                        "the water) are drawn as that checkerboard, each cell one of the original's pixels, in the "
                        "Enhanced 3D view too."
                      : "Each two-colour shade is blended to one flat colour in the Enhanced 3D view.";
    case 8:
      return s.skyline == 0 ? "The backdrop behind the long-distance 3D view keeps only the hills: the real city "
                              "stands in front of it, so its painted buildings and bridges are left out."
                            : "The original painted backdrop, skyline and bridges included, behind the 3D view.";
    case 9:
      if (s.graphics == 1) {
        return "The PC-98 version's art: its colours, and sharper race pictures and opponent screen. Needs its files "
               "in Game/PC98.";
      }
      if (s.graphics == 2) {
        return "The Macintosh version's colour art for the title, garage, opponents, dashboard and crash pictures. "
               "Needs its files in Game/Mac.";
      }
      return "The DOS version's EGA screens, as in 1989.";
    case 10:
      if (s.effects == 1) return "The original's PC speaker sounds.";
      if (s.effects == 2) {
        return "An AdLib FM sound card, which the original never supported: each sound on its own instrument (edit "
               "them with zolta_sfx). The engine keeps running under a skid or the siren.";
      }
      if (s.effects == 3) {
        return "The Macintosh version's digitized sounds, including its opening song. Needs its files in Game/Mac; "
               "AdLib plays the two it doesn't have.";
      }
      return "No sound effects.";
    case 11:
      if (s.music == 1) return "The original's title and winner tunes, on the sound effects' device.";
      if (s.music == 2) {
        return "The PC-98 version's FM soundtrack: title, menus, winner and loser songs. Needs its files in "
               "Game/PC98.";
      }
      return "No title or winner tunes.";
    case 12:
      return s.improved_driving ? "Your car drifts a little through fast corners, and flies over the crest of a hill "
                                  "when it's going fast enough."
                                : "The original's driving.";
    case 13:
      return s.lane_centering ? "A slight steering assist that keeps your car straight in its lane. Steer to override "
                                "it."
                              : "No steering assist, as in the original.";
    case 14:
      return s.smooth_traffic
                 ? "City cars keep going: when the original would drop one (its turn rules hide a car whose street has "
                   "no road its way, and its small window rebinds them as you move), it drives on along the roads by "
                   "itself. New freeway cars come onto the road far ahead and fade in and out."
                 : "The original's traffic: city cars can vanish in front of you, and freeway cars appear and vanish "
                   "in view.";
    case 15:
      return s.freeways ? "The original's freeways, the only way between the city's parts: drive onto an on-ramp and "
                          "you're on one."
                        : "No freeways: roads join the city's parts instead, and you (and the computer's car) drive "
                          "the whole city on its streets.";
    case 16:
      return "The city you race in: the original, or a map made in the map editor. Enter opens the map editor on the "
             "map shown here.";
    case 17:
      return "The cars, pedestrians and buildings: the original's, or a set reshaped in the object editor. Enter opens "
             "the object editor on the set shown here.";
    case 18:
      return "Auto: a gamepad connected at startup becomes the PC's joystick. On: always there. Off: none (the pad "
             "still works in menus).";
    case 19: return "F11 or Alt+Enter switches at any time.";
    case 20:
      return s.scaling == 0 ? "The original's pictures simply enlarged: every pixel a solid block."
                            : "The original's pictures enlarged with the edges between pixels softened.";
    case 21: return "Skip: the game starts straight away next time. Run zolta2026 --launcher to see this screen again.";
    case 22: return "Start ZOLTA! with these settings. They are saved for next time. In the game, Ctrl+H shows the keys.";
    case 23:
      return "Race a friend over the internet: host a race and tell them its code, or join theirs with the code they "
             "give you.";
    case 24: return "Leave without starting.";
    default: return "";
  }
}

// The direction d matters only to the rows that go through cycle or step_name; the two-way rows
// swap whichever key was pressed. Row 0 and the buttons have no case here and leave the settings
// alone. For every row but Map and Objects the returned text is empty.
std::string change_value(int row, int d, Settings& s, const std::filesystem::path& maps_folder,
                         const std::filesystem::path& objects_folder) {
  std::vector<std::string> left_out;
  switch (row) {
    case 1:
      // Enhanced goes to Classic, and both Classic and Custom go to Enhanced. Custom can't be
      // chosen here: it is what the row reads once the settings match neither of the others.
      s.apply(s.preset() == Settings::Preset::enhanced ? Settings::Preset::classic : Settings::Preset::enhanced);
      break;
    case 2: toggle(s.frame_rate); break;
    case 3: toggle(s.pc); break;
    // The count must equal the number of texts the row has in value: three here, four for sound
    // effects. A smaller one would leave the last choice out of reach.
    case 4: cycle(s.draw_distance, d, 3); break;
    case 5: toggle(s.view_resolution); break;
    case 6: s.depth_buffer = !s.depth_buffer; break;
    case 7: s.dither = !s.dither; break;
    case 8: toggle(s.skyline); break;
    case 9: cycle(s.graphics, d, 3); break;
    case 10: cycle(s.effects, d, 4); break;
    case 11: cycle(s.music, d, 3); break;
    case 12: s.improved_driving = !s.improved_driving; break;
    case 13: s.lane_centering = !s.lane_centering; break;
    case 14: s.smooth_traffic = !s.smooth_traffic; break;
    case 15: s.freeways = !s.freeways; break;
    case 16:
      // The list is asked for at every step, so the ring follows what list_maps finds at that
      // moment. The same call fills left_out, which is why the notice is made only afterwards.
      s.map = step_name(list_maps(maps_folder, &left_out), s.map, d);
      return left_out_notice(left_out, ".zmap");
    case 17:
      s.objects = step_name(list_object_packs(objects_folder, &left_out), s.objects, d);
      return left_out_notice(left_out, ".zobj");
    case 18: cycle(s.joystick, d, 3); break;
    case 19: s.fullscreen = !s.fullscreen; break;
    case 20: toggle(s.scaling); break;
    case 21: s.launcher = !s.launcher; break;
    default: break;
  }
  return {};
}

}  // namespace zolta::ui
