/*
 * Turns two character drawings into square icons of the size asked for. app_icon picks the
 * drawing, draw walks the output pixels and maps each one back to a character of the art, and
 * art_colour gives that character's colour. Each row has to be as long as the art has rows,
 * because draw indexes it without checking its length.
 */
#include "platform/icon.h"

namespace zolta {

// A red and white vehicle over a grey road with yellow lines, under a light-cyan sky;
// one character per icon pixel.
const std::array<std::string_view, 16> kArt16 = {
    "............c...",
    ".R.R.....ww.c...",
    ".RRR.wwwwww.c...",
    ".R.Rwwwwwwwkwc..",
    ".R.R.wwwwwwkwc..",
    ".RRR...ww..kwc..",
    ".R.R.ggyygkwwcc.",
    ".R.RggyyyykwwccB",
    "RRRRRRRbbRRnrRRB",
    "BBBBBBRRRRRnrRyB",
    "cccccykkkkyccccc",
    "ccccykkyykkycccc",
    "cccykkkkkkkkyccc",
    "cykkkkkyykkkkkyc",
    "ykkkkkkyykkkkkky",
    "kkkkkkkkkkkkkkkk",
};

const std::array<std::string_view, 32> kArt32 = {
    "..........................c.....",
    "..........................c.....",
    "...............www........c.....",
    "...R..Rwww...wwwwwww......c.....",
    "...R.wRwwwwwwwwwwwwwww...kc.....",
    "...RRRRRwwwwwwwwwwwwwww..kc.....",
    ".wRRwwRwRwwwwwwwwwwwwww..kc.....",
    "wRwRwwRwwRwwwwwwwwwww...kwcc....",
    ".RwRwwRw.Rwwwwwwww......kwcc....",
    "R..RRRRw..Rw.w.w.w......kwcc....",
    "R..R..R....R............kwcc....",
    "...R..R....R...........kwwccc...",
    "...R..R.....Rggyyg.....kwwccc...",
    "...RRRR..ggGRgyyyyggg..kwwccc...",
    "...R..RggggggyyyyyygRRgkwwccc...",
    "...R.gRgggggrrrrrrrryRkwwwccccBB",
    "RRRRRRRRRRRRRyyyyyyRRRnnwwRRRcwB",
    "nnnnnnnnnnnnRbRbbRbRyRynrryRRnBB",
    "BBBRbBRBBBbBRbRbbRbRRRnnwrRRRnwB",
    "BbBRBBRbBBBBRRRRRRRRRRnnrrRRRnBB",
    "cccccccccccykkckkckkyccccccccccc",
    "ccccccccccykkckyykckkycccccccccc",
    "cccccccccykkckkkkkkckkyccccccccc",
    "ccccccccykkkckkyykkckkkycccccccc",
    "cccccccykkkckkkyykkkckkkyccccccc",
    "ccccccykkkckkkkkkkkkkckkkycccccc",
    "ccccykkkkckkkkkyykkkkkckkkkycccc",
    "cccykkkkckkkkkkyykkkkkkckkkkyccc",
    "ccykkkkckkkkkkkyykkkkkkkckkkkycc",
    "cykkkkkckkkkkkkkkkkkkkkkckkkkkyc",
    "ykkkkkckkkkkkkkyykkkkkkkkckkkkky",
    "kkkkkckkkkkkkkkyykkkkkkkkkckkkkk",
};

namespace {

// Gives 0xRRGGBB without alpha, which draw adds. A character with no case here comes out black, so
// a new one in the art needs its own.
uint32_t art_colour(char c) {
  switch (c) {
    case '.': return 0x55FFFF;
    case 'B': return 0x5555FF;
    case 'G': return 0x55FF55;
    case 'R': return 0xAA0000;
    case 'b': return 0x0000AA;
    case 'c': return 0xAAAAAA;
    case 'g': return 0x00AA00;
    case 'k': return 0x555555;
    case 'n': return 0xAA5500;
    case 'r': return 0xFF5555;
    case 'w': return 0xFFFFFF;
    case 'y': return 0xFFFF55;
    default: return 0x000000;
  }
}

template <size_t N>
std::vector<uint32_t> draw(const std::array<std::string_view, N>& art, int size) {
  // Both factors are widened first, so the product isn't computed in int.
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size));
  const int n = static_cast<int>(N);
  for (int i = 0; i < size; ++i) {
    // With 16 rows at size 48, output rows 0 to 2 take art row 0 and rows 3 to 5 take row 1. As i
    // < size, the result stays below n.
    const std::string_view row = art[static_cast<size_t>(i * n / size)];
    for (int j = 0; j < size; ++j) {
      pixels[static_cast<size_t>(i) * static_cast<size_t>(size) + static_cast<size_t>(j)] =
          0xFF000000u | art_colour(row[static_cast<size_t>(j * n / size)]);
    }
  }
  return pixels;
}

}  // namespace

std::vector<uint32_t> app_icon(int size) {
  // Negative sizes give an empty icon too, so draw can take its size as positive.
  if (size <= 0) return {};
  // Size 64 draws each character of kArt32 as a 2 x 2 block, and 48 draws each of kArt16 as 3 x 3.
  // Size 24 isn't a whole multiple of 16, so art rows take two output rows and one in turn.
  if (size >= 32 && size % 32 == 0) return draw(kArt32, size);
  return draw(kArt16, size);
}

}  // namespace zolta
