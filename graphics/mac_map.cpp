// The Macintosh course map: the chosen course's highlight, its inset map labelled in the
// DOS game's own font, a frame around its box, and the DOS screen's two strips below.
#include <algorithm>
#include <span>

#include "graphics/mac_screens.h"
#include "graphics/substitution_impl.h"

namespace zolta::graphics {
namespace {

// The three rectangles are in art pixels: compose passes each through art_to_frame, which scales
// it with the placed art, so none of them depends on the frame's resolution.
struct Course {
  int highlight_pict;
  IRect highlight;
  int map_pict;
  IRect map;
  IRect box;
};
constexpr Course kCourses[4] = {
    {4208, {0, 92, 289, 92}, 6398, {300, 10, 193, 100}, {38, 297, 64, 20}},
    {4358, {175, 92, 337, 91}, 5383, {30, 150, 193, 100}, {132, 297, 64, 20}},
    {19759, {0, 164, 512, 76}, 27402, {150, 10, 193, 100}, {226, 297, 64, 20}},
    {30266, {0, 97, 499, 143}, 15714, {300, 10, 193, 100}, {320, 297, 64, 20}},
};
constexpr uint32_t kHighlight = 0xFFE02828u;
constexpr uint32_t kBoxColour = 0xFFFFD020u;
constexpr uint32_t kLabelColour = 0xFF000000u;
constexpr IRect kStrips[2] = {{480, 180, 160, 10}, {480, 190, 160, 10}};
// A bit per colour: 0x0010 has just bit 4 set, so move_pixels keeps colour 4 and clears the other
// fifteen.
constexpr uint16_t kStripColours = 0x0010;

class MacMap : public ScreenHandler {
 public:
  void compose(const HandlerInput& in, Composite& out) override {
    const int course = read_map_course(in.memory);
    if (course == 0) return;
    const size_t c = static_cast<size_t>(course - 1);
    const Course& row = kCourses[c];
    draw(out, in, highlights[c], row.highlight);
    // The font is tried again at each compose until guest memory holds a plausible one; the labels
    // are then drawn once and kept.
    if (!font.valid) {
      font = read_dos_font(in.memory);
      if (font.valid) label_maps();
    }
    // A zero width means the font isn't ready or the map was too large to label; the plain map
    // then fills the same rectangle.
    draw(out, in, labelled_maps[c].width > 0 ? labelled_maps[c] : maps[c], row.map);
    // Three art pixels more on each side: a 64 x 20 box at (38, 297) gets a 70 x 26 frame at (35,
    // 294), the size make_mac_map builds.
    draw(out, in, box_frame, {row.box.x - 3, row.box.y - 3, row.box.w + 6, row.box.h + 6});
    const float cx = in.placed.x + in.placed.w / 2;
    // Centres a strip ten pixels high halfway between the art's foot and the frame's: with a
    // 200-row frame and art ending at 180, y is 185.
    const float y = (static_cast<float>(in.frame->height) + in.placed.y + in.placed.h) / 2 - 5;
    move_pixels(*in.frame, kStrips[0], kStripColours, {cx - 170, y, 160, 10}, out);
    move_pixels(*in.frame, kStrips[1], kStripColours, {cx + 10, y, 160, 10}, out);
  }

  void label_maps() {
    for (size_t c = 0; c < 4; ++c) {
      const Image& map = maps[c];
      // Four times the map in each direction: a large map would cost 16 times its size.
      if (map.width > kMaxLabelledMapSide || map.height > kMaxLabelledMapSide) continue;
      Image big;
      big.width = map.width * 4;
      big.height = map.height * 4;
      big.pixels.resize(static_cast<size_t>(big.width) * big.height);
      for (int y = 0; y < big.height; ++y) {
        for (int x = 0; x < big.width; ++x) {
          big.pixels[static_cast<size_t>(y) * big.width + x] = map.pixels[static_cast<size_t>(y / 4) * map.width + x / 4];
        }
      }
      for (const assets::PictText& label : labels[c]) {
        const int scale = label.font == 0 ? 4 : 3;
        // label.y is a baseline eight glyph rows down: at y 50 and scale 4 the text starts at 200
        // - 32 = 168, and its last two rows hang below 200.
        const int x = 4 * label.x, y = 4 * label.y - 8 * scale;
        draw_text(big, font, label.text, x, y, scale, kLabelColour);
        if (label.font == 0) draw_text(big, font, label.text, x + 2, y, scale, kLabelColour);
      }
      labelled_maps[c] = std::move(big);
    }
  }

  // The layer gets the picture's address, so callers pass members of the handler, never
  // temporaries. An empty picture adds no layer.
  static void draw(Composite& out, const HandlerInput& in, const Image& picture, IRect rect) {
    if (picture.width <= 0 || picture.height <= 0) return;
    out.layers.push_back(
        {&picture, {0, 0, picture.width, picture.height}, art_to_frame(in.placed, in.art_width, in.art_height, rect)});
  }

  std::array<Image, 4> highlights;
  std::array<Image, 4> maps;
  std::array<Image, 4> labelled_maps;
  std::array<std::vector<assets::PictText>, 4> labels;
  Image box_frame;
  DosFont font;
};

}  // namespace

int read_map_course(const uint8_t* memory) {
  if (memory == nullptr) return 0;
  const int course = memory[kCourseAddress] | memory[kCourseAddress + 1] << 8;
  return course >= 1 && course <= 4 ? course : 0;
}

DosFont read_dos_font(const uint8_t* memory) {
  DosFont font;
  if (memory == nullptr) return font;
  std::copy_n(memory + kFontAddress, font.glyphs.size(), font.glyphs.begin());
  // Zeroed memory passes this test and fails the row count, while memory full of other data tends
  // to fail this one; both are needed before the font counts as loaded.
  const bool space_empty = std::all_of(font.glyphs.begin(), font.glyphs.begin() + 10, [](uint8_t b) { return b == 0; });
  const auto rows = std::count_if(font.glyphs.begin(), font.glyphs.end(), [](uint8_t b) { return b != 0; });
  font.valid = space_empty && rows > 200;
  return font;
}

int draw_text(Image& image, const DosFont& font, const std::string& text, int x, int y, int scale, uint32_t colour) {
  if (text.empty()) return x;
  if (scale <= 0) return x + 8 * scale * static_cast<int>(text.size());
  for (const char ch : text) {
    // As a signed value a byte from 128 on is negative and fails the test below, so the index
    // stays within 960: character 127 ends at 95 * 10 + 9 = 959.
    const auto b = static_cast<signed char>(ch);
    if (b >= 33) {
      const uint8_t* glyph = &font.glyphs[static_cast<size_t>(b - 32) * 10];
      for (int r = 0; r < 10; ++r) {
        for (int j = 0; j < 8; ++j) {
          if ((glyph[r] >> (7 - j) & 1) == 0) continue;
          for (int py = y + r * scale; py < y + (r + 1) * scale; ++py) {
            for (int px = x + j * scale; px < x + (j + 1) * scale; ++px) {
              if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
              image.pixels[static_cast<size_t>(py) * image.width + px] = colour;
            }
          }
        }
      }
    }
    x += 8 * scale;
  }
  return x;
}

void move_pixels(const FrameView& frame, IRect src, uint16_t colours, FRect dst, Composite& out) {
  const int x0 = std::clamp(src.x, 0, frame.width), x1 = std::clamp(src.x + std::max(src.w, 0), 0, frame.width);
  const int y0 = std::clamp(src.y, 0, frame.height), y1 = std::clamp(src.y + std::max(src.h, 0), 0, frame.height);
  if (x1 <= x0 || y1 <= y0) return;
  const size_t size = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  // Sized at the first piece only; later calls with the same frame size keep the pixels moved
  // earlier, so two strips can share the buffer.
  if (out.moved.size() != size) out.moved.assign(size, kTransparent);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const size_t i = static_cast<size_t>(y) * frame.width + x;
      uint8_t v = frame.pixels[i];
      if (v != kTransparent && (colours >> (v & 15) & 1) == 0) v = kTransparent;
      out.moved[i] = v;
    }
  }
  out.pieces.push_back({{x0, y0, x1 - x0, y1 - y0}, dst});
}

std::unique_ptr<ScreenHandler> make_mac_map(const ArtFiles& files, std::vector<std::string>& warnings) {
  auto handler = std::make_unique<MacMap>();
  MacMap& m = *handler;
  bool complete = true;
  for (size_t c = 0; c < 4; ++c) {
    Image highlight = load_mac_picture(files, kCourses[c].highlight_pict, warnings, 0);
    // Flattens the picture to one colour: pixels with a nonzero top byte become kHighlight, the
    // rest fully clear.
    for (uint32_t& p : highlight.pixels) p = (p >> 24) != 0 ? kHighlight : 0u;
    m.highlights[c] = std::move(highlight);
    m.maps[c] = load_mac_picture(files, kCourses[c].map_pict, warnings, 0);
    // Labels are optional: without the raw bytes, or when they don't decode, the map is still
    // usable and its list stays empty.
    if (files.mac_pict) {
      const std::vector<uint8_t> bytes = files.mac_pict(static_cast<int16_t>(kCourses[c].map_pict));
      assets::Pict pict;
      if (!bytes.empty() && assets::decode_pict(bytes, pict, nullptr)) m.labels[c] = std::move(pict.texts);
    }
    // No early exit, so a missing picture doesn't keep the warnings of later courses from being
    // collected.
    complete = complete && m.highlights[c].width > 0 && m.highlights[c].height > 0 && m.maps[c].width > 0 &&
               m.maps[c].height > 0;
  }
  m.box_frame = frame_image(70, 26, kBoxColour, 3);
  if (!complete) return nullptr;
  return handler;
}

}  // namespace zolta::graphics
