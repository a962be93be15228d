// The state behind Substitution: the loaded table rows with their art and DOS
// pictures, the warnings, the PC-98 colours and the draw tracker; and the image
// helpers that loading shares with the Macintosh screens.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/art_files.h"
#include "graphics/dos_picture.h"
#include "graphics/draw_tracker.h"
#include "graphics/image.h"
#include "graphics/screen_handler.h"
#include "graphics/screen_table.h"
#include "graphics/substitution.h"

namespace zolta::graphics {

struct Substitution::Impl {
  // One loaded table row.
  struct Entry {
    ScreenSpec spec;
    const ArtSpec* art = nullptr;  // spec.pc98 or spec.mac of this very entry
    DosPicture dos;
    bool dos_ok = false;  // false until a program-memory picture has been read
    Image image;          // never empty in a loaded entry
    std::vector<Image> indicator_images;  // one per indicator; empty where its PICT failed
    IRect found{-1, -1, 0, 0};
    int32_t selected = -1;
    bool shown = false;
    std::vector<uint8_t> program_bytes;
    std::vector<std::pair<int32_t, int32_t>> samples;  // 64 points of the DOS picture
    std::unique_ptr<ScreenHandler> handler;

    Entry() = default;
    Entry(Entry&& other) noexcept;
    Entry& operator=(Entry&& other) noexcept;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() = default;
  };

  // Fills entries, warnings and (for PC-98 art) the palette.
  void load(const ArtFiles& files);

  // Recognition. The agreement (0 to 1) of the entry's DOS picture placed at (x, y),
  // sampled on a lattice of `step`; 0 when fewer than one sample in ten is usable.
  float match_at(const FrameView& frame, const Entry& entry, int x, int y, int step) const;
  // Whether the entry's DOS picture shows in the frame; sets its `found` and `score`.
  bool locate(const FrameView& frame, Entry& entry, float& score) const;
  // Decodes a picture of the game's program image again once its first 256 bytes change.
  void refresh_program_picture(Entry& entry) const;

  Art art = Art::dos;
  SubstitutionOptions options;
  std::vector<Entry> entries;
  std::vector<std::string> warnings;
  std::vector<Found> found;
  std::array<uint32_t, 16> palette{};  // the PC-98 colours, 0xRRGGBB
  const uint8_t* memory = nullptr;
  std::unique_ptr<DrawTracker> tracker;
  std::vector<uint8_t> tags;
  std::vector<uint8_t> marks;
  // Composition's per-match working buffers, kept so that their memory is reused.
  struct Scratch {
    std::vector<uint8_t> mask;   // the difference mask of one match
    std::vector<uint8_t> saved;  // its copy before the majority fill
    std::vector<uint8_t> temp;   // the gap closing's passes
    std::vector<int32_t> ones;   // summed-area tables of the majority fill
    std::vector<int32_t> valid;
  } scratch;
};

// The 'PICT' `id` decoded, `fill` where it painted nothing; empty (0 x 0) with a
// warning "PICT <id>: not found" or "PICT <id>: <reason>".
Image load_mac_picture(const ArtFiles& files, int id, std::vector<std::string>& warnings, uint32_t fill);

// Copies every pixel of `src` with a non-zero alpha to `dst` at (x, y), clipped.
void paint(Image& dst, const Image& src, int x, int y);

// A max(w, 0) x max(h, 0) transparent image with a `thickness`-pixel border in `colour`.
Image frame_image(int w, int h, uint32_t colour, int thickness);

}  // namespace zolta::graphics
