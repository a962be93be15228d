/*
 * Turns the graphics setting into a loaded substitution at start-up, then runs it on each frame it
 * is given. make_artwork returns null on every path that leaves the DOS screens in place, so an
 * Artwork it returns has art for at least one screen and is attached to the machine. compose_art
 * leaves its result in that Artwork and adds to the frame count and time that the destructor
 * averages.
 */
#include "app/artwork.h"

#include <string>
#include <vector>

#include <SDL.h>

#include "assets/printable.h"
#include "platform/run_ticks.h"

namespace zolta {

Artwork::~Artwork() {
  if (frames > 0) SDL_Log("Graphics: %.2f ms per frame to compose", compose_ms / static_cast<double>(frames));
}

std::unique_ptr<Artwork> make_artwork(const Settings& settings, const GameVersions& versions,
                                      host::Machine& machine, game::SmoothRenderer* smooth) {
  if (settings.graphics != 1 && settings.graphics != 2) return nullptr;
  const graphics::Art kind = settings.graphics == 1 ? graphics::Art::pc98 : graphics::Art::mac;
  std::vector<std::string> notes;
  const graphics::ArtFiles files = graphics::ArtFiles::from_versions(versions, &notes);
  // The note on the chosen version: where its files are, or why they are missing.
  const std::string prefix = kind == graphics::Art::pc98 ? "PC-98: " : "Mac: ";
  std::string note = "the Macintosh version wasn't found";
  // With several matching notes the last one wins.
  for (const std::string& line : notes) {
    if (line.starts_with(prefix)) note = shown_text(line.substr(prefix.size()), kNoteBytes);  // names from images
  }
  // A missing or unreadable version is one line, not one per picture it lacks.
  if (!(kind == graphics::Art::pc98 ? files.pc98_open : files.mac_open)) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Graphics: no %s art found (%s); the DOS screens are shown",
                graphics::art_name(kind), note.c_str());
    return nullptr;
  }
  SDL_Log("Graphics: %s%s", prefix.c_str(), note.c_str());
  auto substitution = std::make_unique<graphics::Substitution>(kind, files);
  for (const std::string& warning : substitution->warnings()) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Graphics: %s", shown_text(warning, kNoteBytes).c_str());
  }
  const size_t screens = substitution->available().size();
  if (screens == 0) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Graphics: no %s art found; the DOS screens are shown",
                graphics::art_name(kind));
    return nullptr;
  }
  // Attached only after the last early return, so a substitution about to be discarded never
  // reaches the machine. The later move passes on the pointer; the attached object keeps its
  // address.
  substitution->attach(machine);
  auto artwork = std::make_unique<Artwork>();
  artwork->substitution = std::move(substitution);
  SDL_Log("Graphics: %s art for %u screens", graphics::art_name(kind), static_cast<unsigned>(screens));
  // No rear-view mirror scene over the art.
  if (smooth != nullptr) smooth->mirror_layer = false;
  return artwork;
}

bool compose_art(Artwork& artwork, const Framebuffer& target) {
  // The sign test comes first because a negative size cast to size_t would become huge. A buffer
  // larger than width times height is accepted.
  if (target.width <= 0 || target.height <= 0 ||
      target.pixels.size() < static_cast<size_t>(target.width) * static_cast<size_t>(target.height)) {
    return false;
  }
  for (size_t i = 0; i < 16; ++i) {
    const Rgb& c = target.palette[i];
    // The bytes AAh, 55h, 00h become 0xAA5500.
    artwork.palette[i] = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
  }
  const graphics::FrameView view{target.pixels.data(), target.width, target.height, &artwork.palette};
  const uint64_t start_ns = ticks_ns();
  const bool shown = artwork.substitution->compose(view, artwork.composite);
  artwork.compose_ms += static_cast<double>(ticks_ns() - start_ns) / 1e6;
  // Counted even when compose returns false, since its time was added too.
  ++artwork.frames;
  return shown;
}

}  // namespace zolta
