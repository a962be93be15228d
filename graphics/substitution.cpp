/*
 * Connects the public interface to the Impl that holds all state. The constructor records the art
 * choice and loads the table rows, which later queries read; attach then supplies guest memory and
 * a draw tracker. With Art::dos neither the rows nor the tracker are made.
 */
#include "graphics/substitution.h"

#include <algorithm>

#include "graphics/substitution_impl.h"

namespace zolta::graphics {

Substitution::Impl::Entry::Entry(Entry&& other) noexcept { *this = std::move(other); }

Substitution::Impl::Entry& Substitution::Impl::Entry::operator=(Entry&& other) noexcept {
  if (this == &other) return *this;
  // `art` points into the entry's own spec, so a copied pointer would still aim at the source
  // entry. Which of the two specs it meant is noted here, and the pointer is rebuilt on this
  // entry's spec after the move.
  const bool pc98_art = other.art == &other.spec.pc98;
  const bool has_art = other.art != nullptr;
  spec = std::move(other.spec);
  art = has_art ? (pc98_art ? &spec.pc98 : &spec.mac) : nullptr;
  dos = std::move(other.dos);
  dos_ok = other.dos_ok;
  image = std::move(other.image);
  indicator_images = std::move(other.indicator_images);
  found = other.found;
  selected = other.selected;
  shown = other.shown;
  program_bytes = std::move(other.program_bytes);
  samples = std::move(other.samples);
  handler = std::move(other.handler);
  return *this;
}

Substitution::Substitution(Art art, const ArtFiles& files, SubstitutionOptions options)
    : impl(std::make_unique<Impl>()) {
  impl->art = art;
  impl->options = options;
  if (art != Art::dos) impl->load(files);
}

Substitution::~Substitution() = default;

Art Substitution::art() const { return impl->art; }

std::vector<Screen> Substitution::available() const {
  std::vector<Screen> screens;
  for (const Impl::Entry& entry : impl->entries) {
    // Several rows may share a screen; only the first adds it.
    if (std::find(screens.begin(), screens.end(), entry.spec.screen) == screens.end()) {
      screens.push_back(entry.spec.screen);
    }
  }
  return screens;
}

const std::vector<std::string>& Substitution::warnings() const { return impl->warnings; }

const std::vector<Substitution::Found>& Substitution::found() const { return impl->found; }

void Substitution::set_program_memory(const uint8_t* memory) { impl->memory = memory; }

void Substitution::attach(host::Machine& machine) {
  impl->memory = machine.memory.data.data();
  // Destroys the old tracker before the new one is built, so two never exist at once.
  impl->tracker.reset();
  if (impl->art != Art::dos) impl->tracker = std::make_unique<DrawTracker>(machine);
}

void Substitution::set_draw_log(std::function<void(const std::string&)> log) {
  // The log belongs to the current tracker, so set it again after another attach.
  if (impl->tracker) impl->tracker->draw_log = std::move(log);
}

}  // namespace zolta::graphics
