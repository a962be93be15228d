/*
 * Builds the table that pairs DOS screens and pictures with the PC-98 or Macintosh art that can
 * replace them. make_table starts a row with one of the small builders, sets by hand the fields
 * the builder doesn't take, and moves the finished row into the vector. A row says both how its
 * DOS picture is recognised (place, size, threshold, match window) and what becomes of it (fit,
 * kept, hidden and moved areas, indicators, paints). Nothing is shared between calls: each one
 * returns a fresh table.
 */
#include "graphics/screen_table.h"

namespace zolta::graphics {

namespace {

// Indexed by the value of Screen, so the order here must follow the enumeration and screen_name's
// upper bound must be its last value.
constexpr const char* kScreenNames[] = {
    "none",   "title",   "garage",  "opponents",  "high scores",    "winner",          "dashboard",  "crash 0",
    "crash 1", "loser 0", "loser 1", "loser 2",   "loser 3",        "course map",      "dashboard left",
    "dashboard right", "title logo", "title presents", "title car", "ticket", "officer", "excuses", "penalty",
};

constexpr uint32_t kHighlight = 0xFFFFD020u;  // the Macintosh version's selection frame
constexpr uint32_t kExcusesAddress = 0x20CBA;  // DS:xxxx word of the excuse under the cursor

// A negative x makes the recognition search the frame for the picture; otherwise it is compared at
// (x, y) alone. Every row built here gets a frame 200 rows high.
ScreenSpec row(Screen screen, const char* file, int32_t offset, int32_t w, int32_t h, int32_t frame_w, int32_t x,
               int32_t y, float threshold, bool whole) {
  ScreenSpec s;
  s.screen = screen;
  s.dos_file = file;
  s.dos_offset = offset;
  s.dos_width = w;
  s.dos_height = h;
  s.frame_width = frame_w;
  s.frame_height = 200;
  s.dos_x = x;
  s.dos_y = y;
  s.threshold = threshold;
  s.whole_screen = whole;
  return s;
}

ArtSpec pc98(const char* file, std::vector<IRect> keep_in_picture = {}) {
  ArtSpec a;
  a.pc98_file = file;
  a.keep_in_picture = std::move(keep_in_picture);
  return a;
}

ArtSpec mac(int32_t pict, Fit fit, bool close_gaps = true) {
  ArtSpec a;
  a.pict = pict;
  a.fit = fit;
  a.close_gaps = close_gaps;
  return a;
}

// The title sprites: shown only under the title, drawn at the title art's scale.
ScreenSpec title_sprite(Screen screen, const char* file, int32_t offset, int32_t w, int32_t h, int32_t x, int32_t y,
                        bool sprite, int32_t pict, int32_t mask, bool bottom) {
  ScreenSpec s = row(screen, file, offset, w, h, 640, x, y, 0.8f, false);
  s.parent = Screen::title;
  s.dos_sprite = sprite;
  s.mac = mac(pict, Fit::sprite, false);
  s.mac.mask_pict = mask;
  s.mac.bottom = bottom;
  return s;
}

// Leaves pict at its default and sets a frame colour; the ticket's boxes do the reverse.
Indicator frame_indicator(IRect rect, int32_t colour, int32_t min_count, int32_t x, int32_t y, int32_t w, int32_t h) {
  Indicator i;
  i.dos_rect = rect;
  i.colour = colour;
  i.min_count = min_count;
  i.art_x = x;
  i.art_y = y;
  i.width = w;
  i.height = h;
  i.frame_colour = kHighlight;
  return i;
}

Paint pict_paint(int32_t pict, int32_t x, int32_t y) {
  Paint p;
  p.pict = pict;
  p.x = x;
  p.y = y;
  return p;
}

Paint fill_paint(IRect rect, uint32_t colour) {
  Paint p;
  p.rect = rect;
  p.colour = colour;
  return p;
}

}  // namespace

const char* art_name(Art art) {
  switch (art) {
    case Art::dos: return "DOS";
    case Art::pc98: return "PC-98";
    case Art::mac: return "Mac";
  }
  return "?";
}

const char* screen_name(Screen screen) {
  const int i = static_cast<int>(screen);
  return i >= 0 && i <= static_cast<int>(Screen::penalty) ? kScreenNames[i] : "?";
}

std::vector<ScreenSpec> make_table() {
  std::vector<ScreenSpec> t;
  // There are 26 rows, so the vector doesn't reallocate while it is filled.
  t.reserve(26);

  // 0: the title.
  ScreenSpec title = row(Screen::title, "TITLE.BIN", 0, 640, 200, 640, 0, 0, 0.5f, true);
  title.pc98 = pc98("TITLE.PIC");
  title.mac = mac(24592, Fit::contain);
  title.mac.keep = {{0, 190, 306, 10}};
  t.push_back(std::move(title));

  // 1-7: the title's sprites.
  t.push_back(title_sprite(Screen::title_presents, "ORRINSW.BIN", 0, 392, 12, 120, 14, true, 31166, 0, false));
  t.push_back(title_sprite(Screen::title_logo, "BIGZOL.BIN", 0, 496, 78, 72, 31, true, 20793, 31198, false));
  // Five sizes of the car, each at its own offset in one file, share three Macintosh pictures: 198
  // for the first two, 3499 for the next two and 7083 for the last.
  t.push_back(title_sprite(Screen::title_car, "ZX.BIN", 0, 128, 16, 320, 137, false, 198, 25396, true));
  t.push_back(title_sprite(Screen::title_car, "ZX.BIN", 819, 144, 26, 320, 126, false, 198, 25396, true));
  t.push_back(title_sprite(Screen::title_car, "ZX.BIN", 2248, 176, 38, 320, 114, false, 3499, 439, true));
  t.push_back(title_sprite(Screen::title_car, "ZX.BIN", 4856, 208, 54, 320, 97, false, 3499, 439, true));
  t.push_back(title_sprite(Screen::title_car, "ZX.BIN", 8937, 224, 51, 344, 120, false, 7083, 22525, true));

  // 8: the garage, with its menu bar kept, the car and the opponent's picture moved.
  ScreenSpec garage = row(Screen::garage, "GARAGE.BIN", 0, 640, 200, 640, 0, 0, 0.55f, true);
  garage.pc98 = pc98("GARAGE.PIC");
  garage.pc98.keep = {{0, 0, 640, 11}};
  garage.mac = mac(17313, Fit::contain);
  garage.mac.keep = {{0, 0, 640, 11}};
  garage.mac.hide = {{0, 128, 640, 72}, {436, 12, 204, 128}};
  // The second remap's source, columns 478 to 597 and rows 19 to 117, lies wholly inside the
  // second hidden rectangle, so a change to either has to take the other into account.
  garage.mac.remaps = {{{168, 19, 182, 101}, {356, 45, 111, 132}, true, -1, 0},
                       {{478, 19, 120, 99}, {410, 183, 58, 82}, false, 2, 0}};
  garage.mac.indicators = {frame_indicator({0, 0, 82, 10}, 4, 200, 266, 37, 47, 24),
                           frame_indicator({88, 0, 78, 10}, 4, 200, 266, 64, 47, 24),
                           frame_indicator({168, 0, 158, 10}, 4, 200, 266, 91, 47, 24),
                           frame_indicator({328, 0, 198, 10}, 4, 200, 266, 117, 47, 24)};
  t.push_back(std::move(garage));

  // 9: choosing the opponent.
  ScreenSpec opponents = row(Screen::opponents, "EGAPIC.BIN", 2, 320, 200, 320, 0, 0, 0.5f, true);
  opponents.pc98 = pc98("EGAPIC.PIC");
  opponents.mac = mac(12670, Fit::contain);
  opponents.mac.hide = {{159, 0, 161, 10}, {159, 50, 161, 10}};
  opponents.mac.remaps = {{{35, 10, 110, 68}, {55, 15, 180, 100}, false, -1, 0},
                          {{0, 101, 106, 99}, {24, 167, 130, 147}, true, -1, 0},
                          {{108, 101, 212, 99}, {178, 167, 322, 147}, false, -1, 0}};
  opponents.mac.indicators = {frame_indicator({161, 0, 79, 10}, 14, 200, 252, 7, 126, 61),
                              frame_indicator({241, 0, 79, 10}, 14, 200, 379, 7, 126, 61),
                              frame_indicator({161, 50, 79, 10}, 14, 200, 252, 87, 126, 61),
                              frame_indicator({241, 50, 79, 10}, 14, 200, 379, 87, 126, 61)};
  t.push_back(std::move(opponents));

  // 10: the high scores, their ten lines moved onto the Macintosh table.
  ScreenSpec high = row(Screen::high_scores, "HIGHSC.BIN", 0, 640, 200, 640, 0, 0, 0.5f, true);
  high.pc98 = pc98("HIGHSC.PIC");
  high.mac = mac(134, Fit::contain);
  high.mac.remaps = {{{52, 12, 26, 16}, {98, 1, 21, 31}, false, -1, 0},
                     {{154, 40, 100, 15}, {126, 60, 80, 29}, false, -1, 0},
                     {{154, 82, 130, 15}, {113, 136, 104, 29}, false, -1, 0}};
  // The table's lines in art pixels: t - 6.9508924 + 0.5 truncated, for t = 56, 74,
  // 93, 110, 127.5, 146, 164, 182, 200 and 217.5.
  constexpr int32_t kLineY[10] = {49, 67, 86, 103, 121, 139, 157, 175, 193, 211};
  for (int i = 0; i < 10; ++i) high.mac.remaps.push_back({{300, 28 + 11 * i, 340, 11}, {252, kLineY[i], 258, 17}});
  t.push_back(std::move(high));

  // 11: the winner.
  ScreenSpec winner = row(Screen::winner, "WINNER.BIN", 0, 640, 200, 640, 0, 0, 0.5f, true);
  winner.pc98 = pc98("WINNER.PIC");
  winner.mac = mac(141, Fit::contain);
  t.push_back(std::move(winner));

  // 12-14: the race dashboard and its two side views, from the program image.
  ScreenSpec dash = row(Screen::dashboard, nullptr, 256, 320, 80, 320, 0, 120, 0.6f, false);
  dash.pc98 = pc98("DASH.PIC");
  dash.mac = mac(24055, Fit::stretch);
  dash.mac.handler = 1;
  dash.mac.hide = {{0, 120, 320, 80}};
  dash.mac.remaps = {{{224, 138, 96, 27}, {378, 55, 124, 27}, false, -1, 0x0004},
                     {{240, 120, 80, 15}, {376, 28, 128, 22}, false, -1, 0}};
  t.push_back(std::move(dash));
  // The side views take the same 320 x 80 rectangle as the dashboard, so only the pixels tell the
  // three apart. Fit::width keeps the art's proportions and stands it on the frame's foot at row
  // 200.
  ScreenSpec left = row(Screen::dashboard_left, nullptr, 41510, 320, 80, 320, 0, 120, 0.6f, false);
  left.mac = mac(1091, Fit::width);
  t.push_back(std::move(left));
  ScreenSpec right = row(Screen::dashboard_right, nullptr, 35989, 320, 80, 320, 0, 120, 0.6f, false);
  right.mac = mac(28120, Fit::width);
  t.push_back(std::move(right));

  // 15: the course map; its top-right box compared with colour 1 flipped.
  ScreenSpec map = row(Screen::course_map, "MAPPIC.BIN", 0, 640, 200, 640, 0, 0, 0.6f, true);
  // Only this box is compared, at step 2: 30 rows of 80 columns give 2400 samples, of which at
  // least 240 must be comparable.
  map.match_rect = {480, 0, 160, 60};
  map.match_xor = 1;
  map.pc98 = pc98("MAPPIC.PIC");
  // Course 4 has no entry, so no kept rectangle is listed for it.
  map.pc98.keep_for_course = {{1, {160, 0, 320, 200}}, {2, {0, 60, 480, 140}}, {3, {0, 0, 288, 136}}};
  map.mac = mac(26478, Fit::contain);
  map.mac.handler = 2;
  map.mac.hide = {{0, 0, 640, 200}};
  t.push_back(std::move(map));

  // 16-21: crash and loser pictures, found anywhere in the frame.
  struct Picture {
    Screen screen;
    const char* dos;
    const char* pc98;
    int32_t pict;
    IRect keep;
  };
  const Picture pictures[] = {
      {Screen::crash0, "CRASH0.BIN", "CRASH0.PIC", 147, {}},
      {Screen::crash1, "CRASH1.BIN", "CRASH1.PIC", 140, {}},
      {Screen::loser0, "LOSER0.BIN", "LOSER0.PIC", 135, {0, 0, 100, 26}},
      {Screen::loser1, "LOSER1.BIN", "LOSER1.PIC", 136, {0, 0, 84, 30}},
      {Screen::loser2, "LOSER2.BIN", "LOSER2.PIC", 137, {90, 0, 86, 52}},
      {Screen::loser3, "LOSER3.BIN", "LOSER3.PIC", 138, {0, 0, 124, 24}},
  };
  for (const Picture& p : pictures) {
    // The -1 asks for the search: in a 320 x 200 frame that is 73 rows by 19 columns in steps of
    // 8, 1387 places.
    ScreenSpec s = row(p.screen, p.dos, 0, 176, 128, 320, -1, 0, 0.6f, false);
    s.pc98 = pc98(p.pc98);
    if (p.keep.w > 0) s.pc98.keep_in_picture = {p.keep};
    s.mac = mac(p.pict, Fit::cover);
    t.push_back(std::move(s));
  }

  // 22: the ticket, with its five excuse boxes.
  ScreenSpec ticket = row(Screen::ticket, "TICKET.BIN", 28, 96, 121, 320, 40, 0, 0.6f, false);
  ticket.pc98 = pc98("TICKET.PIC");
  ticket.pc98.pc98_offset = 56;
  ticket.pc98.pc98_width = 192;
  ticket.pc98.pc98_height = 121;
  ticket.mac = mac(145, Fit::cover);
  ticket.mac.hide = {{40, 0, 96, 121}};
  // Art positions of the boxes in the order of the DOS lines, which isn't top to bottom in the
  // art: the second line's box is at y 93, the third's at 57.
  const int32_t box_at[5][2] = {{7, 45}, {7, 93}, {7, 57}, {7, 105}, {130, 167}};
  for (int j = 0; j < 5; ++j) {
    Indicator box;
    box.dos_rect = {41, 35 + 8 * j, 7, 7};
    box.colour = 1;
    box.min_count = 4;
    box.art_x = box_at[j][0];
    box.art_y = box_at[j][1];
    box.width = 12;
    box.height = 13;
    box.pict = 146;
    ticket.mac.indicators.push_back(box);
  }
  t.push_back(std::move(ticket));

  // 23: the officer.
  ScreenSpec officer = row(Screen::officer, "TICKET.BIN", 3767, 96, 120, 320, 0, 1, 0.6f, false);
  officer.pc98 = pc98("TICKET.PIC", {{0, 104, 96, 16}});
  // Both pictures are in one file: 56 + 192 x 121 / 2 = 11672, so this one starts where a ticket
  // at four bits a pixel ends.
  officer.pc98.pc98_offset = 11672;
  officer.pc98.pc98_width = 192;
  officer.pc98.pc98_height = 120;
  officer.mac.fit = Fit::cover;
  officer.mac.close_gaps = true;
  officer.mac.canvas_width = 204;
  officer.mac.canvas_height = 198;
  // Only the left 144 columns have to cover the 96 x 120 rectangle; picture 142, painted at column
  // 148, sticks out to the right. In a 320 x 200 frame the content becomes about 104.7 x 120 and
  // the whole canvas about 148.4 wide.
  officer.mac.content = {0, 0, 144, 198};
  officer.mac.hide = {{0, 1, 96, 120}};
  officer.mac.paints = {pict_paint(144, 0, 0), pict_paint(142, 148, 8)};
  t.push_back(std::move(officer));

  // 24: the excuses list, its picture two filled boxes.
  ScreenSpec excuses = row(Screen::excuses, nullptr, 0, 320, 100, 320, 0, 100, 0.6f, false);
  // The second fill leaves a border of colour 9, 8 pixels wide at the sides and 3 at the top and
  // bottom.
  excuses.dos_fills = {{{0, 0, 320, 100}, 9}, {{8, 3, 304, 94}, 1}};
  excuses.mac.fit = Fit::stretch;
  excuses.mac.close_gaps = true;
  excuses.mac.canvas_width = 512;
  excuses.mac.canvas_height = 192;
  excuses.mac.list_mode = true;
  excuses.mac.list_address = kExcusesAddress;
  excuses.mac.list_base = 0x5FF8;
  excuses.mac.list_step = 2;
  excuses.mac.hide = {{0, 100, 320, 100}};
  // The DOS lines are 10 rows apart and the art's 11, so the frames, 13 high, overlap by two rows.
  for (int j = 0; j < 8; ++j) {
    excuses.mac.indicators.push_back(frame_indicator({8, 115 + 10 * j, 8, 7}, 15, 40, 109, 46 + 11 * j, 296, 13));
  }
  excuses.mac.paints = {pict_paint(24055, 0, 46), pict_paint(139, 83, 15), pict_paint(143, 19, 15)};
  t.push_back(std::move(excuses));

  // 25: the penalty notice.
  ScreenSpec penalty = row(Screen::penalty, "PENALTY.BIN", 0, 208, 121, 640, 360, 20, 0.6f, false);
  penalty.pc98 = pc98("PENALTY.PIC");
  penalty.mac.fit = Fit::contain;
  penalty.mac.close_gaps = true;
  penalty.mac.canvas_width = 144;
  penalty.mac.canvas_height = 250;
  penalty.mac.hide = {{360, 20, 208, 121}};
  // The first five targets are the ticket's box positions moved by (1, 19), as picture 145 is
  // painted 18 rows down here: 45 becomes 64 and 93 becomes 112. Moving that paint means moving
  // them too.
  penalty.mac.remaps = {{{368, 40, 16, 10}, {8, 64, 10, 12}, false, -1, 0},
                        {{368, 53, 16, 10}, {8, 112, 10, 12}, false, -1, 0},
                        {{368, 66, 16, 10}, {8, 76, 10, 12}, false, -1, 0},
                        {{368, 79, 16, 10}, {8, 124, 10, 12}, false, -1, 0},
                        {{368, 92, 16, 10}, {131, 186, 10, 12}, false, -1, 0},
                        {{360, 121, 184, 20}, {4, 217, 136, 32}, true, -1, 0x1001}};
  // The fill spans rows 216 to 249 and its edges the outer pixels at left, right and bottom; the
  // last remap's target, rows 217 to 248 and columns 4 to 139, stays inside them.
  penalty.mac.paints = {pict_paint(145, 0, 18), fill_paint({0, 216, 144, 34}, 0xFFFFC200u),
                        fill_paint({0, 216, 1, 34}, 0xFF000000u), fill_paint({143, 216, 1, 34}, 0xFF000000u),
                        fill_paint({0, 249, 144, 1}, 0xFF000000u)};
  t.push_back(std::move(penalty));
  return t;
}

}  // namespace zolta::graphics
