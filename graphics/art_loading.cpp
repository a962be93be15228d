/*
 * Loads the art for one replacement version, PC-98 or Macintosh, and pairs each picture with the
 * DOS picture it stands for. Impl::load works through the table row by row: it decodes the art,
 * then the DOS side, then prepares indicator images and sample points. A row whose art or DOS
 * picture can't be loaded is dropped, and the loaders put the reason into warnings instead of
 * stopping. Pixels are 32-bit values with alpha in the top byte, and an image without width or
 * height means failure throughout.
 */
#include <algorithm>
#include <span>

#include "assets/pc98_picture.h"
#include "assets/pict.h"
#include "graphics/mac_screens.h"
#include "graphics/substitution_impl.h"

namespace zolta::graphics {

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr int kSampleGrid = 8;  // 8 x 8 sample points per DOS picture

using Warnings = std::vector<std::string>;

std::string pict_subject(int id) { return "PICT " + std::to_string(id); }

// The PC-98 picture of a row, converted with the PC-98 colours; empty with a warning
// when the file is missing or broken.
Image load_pc98_art(const ArtFiles& files, const ArtSpec& art, const Palette& palette, Warnings& warnings) {
  const std::string name = art.pc98_file;
  const std::vector<uint8_t> bytes = files.pc98(name);
  if (bytes.empty()) {
    warnings.push_back(name + ": not found");
    return {};
  }
  assets::Pc98Pic picture;
  std::string error;
  bool ok = false;
  // A positive width marks raw picture data at an offset, whose size must come from the table;
  // otherwise the decoder gets the file name and the whole file.
  if (art.pc98_width > 0) {
    if (bytes.size() >= static_cast<size_t>(std::max(art.pc98_offset, 0))) {
      const std::span<const uint8_t> raw = std::span<const uint8_t>(bytes).subspan(static_cast<size_t>(art.pc98_offset));
      ok = assets::decode_pc98_pic(raw, art.pc98_width, art.pc98_height, picture, &error);
    }
  } else {
    ok = assets::decode_pc98_pic(name, bytes, picture, &error);
  }
  if (!ok) {
    // The error text is empty when the file ends before the offset and no decoder ran, hence "too
    // short".
    warnings.push_back(name + ": " + (error.empty() ? "too short" : error));
    return {};
  }
  return from_pc98(picture, palette);
}

// The Macintosh art of a row: a canvas of paints, or one PICT with its mask.
Image load_mac_art(const ArtFiles& files, const ArtSpec& art, Warnings& warnings) {
  if (art.canvas_width > 0) {
    Image canvas;
    canvas.width = art.canvas_width;
    canvas.height = std::max(art.canvas_height, 0);
    canvas.pixels.assign(static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height), 0);
    // One missing picture spoils the whole canvas, but the loop goes on so that each missing
    // picture gets its warning.
    bool complete = true;
    for (const Paint& step : art.paints) {
      if (step.pict != 0) {
        const Image picture = load_mac_picture(files, step.pict, warnings, kOpaqueWhite);
        if (picture.width <= 0 || picture.height <= 0) complete = false;
        paint(canvas, picture, step.x, step.y);
        continue;
      }
      // Both edges are clipped to the canvas, so a rectangle partly outside paints its visible
      // part: x = -5 with w = 20 fills columns 0 to 14. One wholly outside gives equal edges and
      // fills nothing.
      const int x0 = std::clamp(step.rect.x, 0, canvas.width);
      const int y0 = std::clamp(step.rect.y, 0, canvas.height);
      const int x1 = std::clamp(step.rect.x + std::max(step.rect.w, 0), 0, canvas.width);
      const int y1 = std::clamp(step.rect.y + std::max(step.rect.h, 0), 0, canvas.height);
      for (int y = y0; y < y1; ++y) {
        std::fill_n(canvas.pixels.begin() + y * canvas.width + x0, x1 - x0, step.colour);
      }
    }
    return complete ? canvas : Image{};
  }
  if (art.pict == 0) return {};
  // Sprites are loaded with a fill whose alpha is 0, other art with opaque white.
  Image image = load_mac_picture(files, art.pict, warnings, art.fit == Fit::sprite ? 0u : kOpaqueWhite);
  if (image.width <= 0 || image.height <= 0 || art.mask_pict == 0) return image;
  const Image mask = load_mac_picture(files, art.mask_pict, warnings, 0);
  // Without its mask the picture isn't used at all.
  if (mask.width <= 0 || mask.height <= 0) return {};
  // A mask of another size would leave the sprite unmasked on a picture-sized box.
  if (mask.width != image.width || mask.height != image.height) {
    warnings.push_back(pict_subject(art.mask_pict) + ": mask size differs");
    return {};
  }
  return apply_mask(image, mask);
}

// The row's DOS picture from its file or its fills; false (with a warning) drops the row.
bool load_dos_picture(const ArtFiles& files, Substitution::Impl::Entry& entry, Warnings& warnings) {
  const ScreenSpec& spec = entry.spec;
  // The DOS side comes from a file or from rectangles of colour. A row with neither is still kept,
  // with dos_ok left as it was.
  if (spec.dos_file != nullptr) {
    const std::string name = spec.dos_file;
    const std::vector<uint8_t> bytes = files.dos ? files.dos(name) : std::vector<uint8_t>{};
    if (bytes.empty()) {
      warnings.push_back(name + ": not found");
      return false;
    }
    std::string error;
    const bool ok = spec.dos_sprite ? decode_dos_sprite(bytes, entry.dos, &error)
                                    : decode_dos_picture(bytes, spec.dos_offset, spec.dos_width, spec.dos_height,
                                                         entry.dos, &error);
    if (!ok) {
      warnings.push_back(name + ": " + error);
      return false;
    }
    // Recognition reads the picture at the row's size.
    if (entry.dos.width != spec.dos_width || entry.dos.height != spec.dos_height) {
      warnings.push_back(name + ": unexpected size");
      return false;
    }
    entry.dos_ok = true;
    return true;
  }
  if (!spec.dos_fills.empty()) {
    DosPicture& dos = entry.dos;
    dos.width = spec.dos_width;
    dos.height = spec.dos_height;
    const size_t count = static_cast<size_t>(std::max(dos.width, 0)) * static_cast<size_t>(std::max(dos.height, 0));
    dos.pixels.assign(count, 0);
    dos.mask.assign(count, 0);
    // Fills are painted in order, so a later one covers an earlier one. The mask is 1 where a fill
    // reached and stays 0 elsewhere, which tells an unpainted pixel from one painted with colour
    // 0.
    for (const auto& [rect, colour] : spec.dos_fills) {
      const int x0 = std::clamp(rect.x, 0, dos.width), x1 = std::clamp(rect.x + std::max(rect.w, 0), 0, dos.width);
      const int y0 = std::clamp(rect.y, 0, dos.height), y1 = std::clamp(rect.y + std::max(rect.h, 0), 0, dos.height);
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          dos.pixels[static_cast<size_t>(y * dos.width + x)] = colour;
          dos.mask[static_cast<size_t>(y * dos.width + x)] = 1;
        }
      }
    }
    entry.dos_ok = true;
  }
  return true;
}

// Paints the DOS picture's pixels into PC-98 art where composition shows the frame's own.
void paint_keep_in_picture(Substitution::Impl::Entry& entry, const ArtSpec& art, const Palette& palette) {
  const DosPicture& dos = entry.dos;
  Image& image = entry.image;
  if (dos.width <= 0 || dos.height <= 0) return;
  // Whole-number scale between the two pictures: 640 x 400 art over a 320 x 200 DOS picture gives
  // 2 and 2, so art pixel (101, 51) takes DOS pixel (50, 25). Art smaller than the DOS picture
  // gives 0, and returning then also avoids a division by zero.
  const int sx = image.width / dos.width;
  const int sy = image.height / dos.height;
  if (sx <= 0 || sy <= 0) return;
  for (const IRect& r : art.keep_in_picture) {
    const int x0 = std::clamp(r.x, 0, dos.width), x1 = std::clamp(r.x + std::max(r.w, 0), 0, dos.width);
    const int y0 = std::clamp(r.y, 0, dos.height), y1 = std::clamp(r.y + std::max(r.h, 0), 0, dos.height);
    for (int y = 0; y < image.height; ++y) {
      const int py = y / sy;
      if (py < y0 || py >= y1) continue;
      for (int x = 0; x < image.width; ++x) {
        const int px = x / sx;
        if (px < x0 || px >= x1) continue;
        const uint8_t index = dos.pixels[static_cast<size_t>(py * dos.width + px)];
        // The low four bits pick one of 16 colours, and the alpha is forced to opaque whatever the
        // palette holds there.
        image.pixels[static_cast<size_t>(y * image.width + x)] = 0xFF000000u | (palette[index & 0x0F] & 0xFFFFFF);
      }
    }
  }
}

}  // namespace

// Yields an empty image and one warning when the resource is missing or doesn't decode, so callers
// need only check the size.
Image load_mac_picture(const ArtFiles& files, int id, std::vector<std::string>& warnings, uint32_t fill) {
  const std::vector<uint8_t> bytes = files.mac_pict ? files.mac_pict(static_cast<int16_t>(id)) : std::vector<uint8_t>{};
  if (bytes.empty()) {
    warnings.push_back(pict_subject(id) + ": not found");
    return {};
  }
  assets::Pict picture;
  std::string error;
  if (!assets::decode_pict(bytes, picture, &error)) {
    warnings.push_back(pict_subject(id) + ": " + error);
    return {};
  }
  return from_pict(picture, fill);
}

// Pixels that fall outside dst are skipped, so x and y may be negative. A pixel with alpha 0
// leaves dst as it is; any other replaces it whole, with no blending.
void paint(Image& dst, const Image& src, int x, int y) {
  for (int row = 0; row < src.height; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= dst.height) continue;
    for (int column = 0; column < src.width; ++column) {
      const int tx = x + column;
      if (tx < 0 || tx >= dst.width) continue;
      const uint32_t p = src.pixels[static_cast<size_t>(row * src.width + column)];
      if ((p >> 24) != 0) dst.pixels[static_cast<size_t>(ty * dst.width + tx)] = p;
    }
  }
}

// Only the border gets the colour; the inside stays 0 and so is transparent to paint. For 10 x 6
// with thickness 2, rows 0, 1, 4 and 5 are filled whole, and rows 2 and 3 just in columns 0, 1, 8
// and 9.
Image frame_image(int w, int h, uint32_t colour, int thickness) {
  Image out;
  out.width = std::max(w, 0);
  out.height = std::max(h, 0);
  out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  for (int y = 0; y < out.height; ++y) {
    const bool edge_row = y < thickness || y >= out.height - thickness;
    for (int x = 0; x < out.width; ++x) {
      if (edge_row || x < thickness || x >= out.width - thickness) {
        out.pixels[static_cast<size_t>(y * out.width + x)] = colour;
      }
    }
  }
  return out;
}

void Substitution::Impl::load(const ArtFiles& files) {
  if (art == Art::pc98) {
    // Starts from the built-in palette, so colours are there even without the program file. A
    // missing file is passed over silently; only one that is present but yields no palette gives a
    // warning.
    std::array<assets::Pc98Color, 16> colours = assets::kPc98Palette;
    if (files.pc98) {
      const std::vector<uint8_t> exe = files.pc98("ZOLTA.EXE");
      if (!exe.empty() && !assets::read_pc98_palette(exe, colours)) {
        warnings.push_back("PC-98 ZOLTA.EXE: palette not found, using the 1.02J one");
      }
    }
    // Must be done before the rows are read, because their pictures are converted with this
    // palette.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = assets::pc98_rgb(colours[i]);
  }

  std::vector<ScreenSpec> table = make_table();
  entries.reserve(table.size());
  for (ScreenSpec& spec : table) {
    Entry entry;
    entry.spec = std::move(spec);
    // Refers into this local entry, so it must not be used once the entry has been moved into
    // entries.
    const ArtSpec& side = art == Art::pc98 ? entry.spec.pc98 : entry.spec.mac;

    if (art == Art::pc98) {
      if (side.pc98_file != nullptr && files.pc98) entry.image = load_pc98_art(files, side, palette, warnings);
    } else if (files.mac_pict) {
      entry.image = load_mac_art(files, side, warnings);
    }
    // Tested before the DOS file is read, so a row without art costs no DOS decoding and adds no
    // DOS warning.
    if (entry.image.width <= 0 || entry.image.height <= 0) continue;

    if (side.handler == 1) entry.handler = make_mac_dash(files, warnings);
    if (side.handler == 2) entry.handler = make_mac_map(files, warnings);

    if (!load_dos_picture(files, entry, warnings)) continue;

    // Needs the decoded DOS pixels, hence after load_dos_picture and only with dos_ok.
    if (art == Art::pc98 && options.use_keep_in_picture && entry.dos_ok) paint_keep_in_picture(entry, side, palette);

    for (const Indicator& indicator : side.indicators) {
      // One image is pushed per indicator, so both lists share their indexes. An indicator without
      // a PICT gets a drawn frame two pixels thick.
      entry.indicator_images.push_back(indicator.pict != 0
                                           ? load_mac_picture(files, indicator.pict, warnings, 0)
                                           : frame_image(indicator.width, indicator.height, indicator.frame_colour, 2));
    }

    const int w = entry.spec.dos_width, h = entry.spec.dos_height;
    entry.samples.reserve(kSampleGrid * kSampleGrid);
    for (int i = 0; i < kSampleGrid; ++i) {
      // Points lie at the centres of an 8 x 8 grid of cells; 16 is twice kSampleGrid. For 320 x
      // 200, x runs from 20 to 300 in steps of 40, and y from 12 to 187.
      for (int j = 0; j < kSampleGrid; ++j) entry.samples.emplace_back((2 * j + 1) * w / 16, (2 * i + 1) * h / 16);
    }
    entries.push_back(std::move(entry));
  }
  // Set only now, because each pointer leads into its own entry: one taken before the move into
  // entries would point at the local that is gone. For the same reason entries must not be
  // reallocated afterwards.
  for (Entry& entry : entries) entry.art = art == Art::pc98 ? &entry.spec.pc98 : &entry.spec.mac;
}

}  // namespace zolta::graphics
