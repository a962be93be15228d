// zolta_icon_png <folder> <name> <size>...: the window's icon as <folder>/<size>x<size>/apps/<name>.png
// for each size, the picture of an icon theme that the installation puts in place.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/icon.h"
#include "platform/png.h"

namespace {

// Draws an icon at each size given on the command line and writes it as a PNG in that size's own
// folder. main takes the sizes in turn and stops at the first bad or failed one, so the files of
// earlier sizes stay in place.
bool write_icon(const std::filesystem::path& folder, const std::string& name, int size) {
  const std::filesystem::path dir = folder / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const std::vector<uint32_t> pixels = zolta::app_icon(size);
  const std::vector<uint8_t> png = zolta::png_file(pixels, size, size);
  const std::filesystem::path file = dir / (name + ".png");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Closing writes out what the stream still buffers, so a failure at that point also shows in the
  // test below.
  out.close();
  if (error || png.empty() || !out) {
    std::fprintf(stderr, "zolta_icon_png: couldn't write %s\n", file.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "Usage: zolta_icon_png <folder> <name> <size>...\n");
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    // atoi gives 0 for a word without a leading number, so "abc" is refused here too.
    if (size <= 0 || size > 1024) {
      std::fprintf(stderr, "zolta_icon_png: no icon size: %s\n", argv[i]);
      return 2;
    }
    if (!write_icon(argv[1], argv[2], size)) return 1;
  }
  return 0;
}
