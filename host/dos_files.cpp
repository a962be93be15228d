// DOS files: a flat drive C: whose names are matched without case in the game folder
// and the save folder; every write lands in the save folder, as a new copy that takes
// the old file's place when the game is done with it. Names that could leave those
// folders (".", "..", empty, DOS device names, symbolic links that point elsewhere) are
// treated as missing files, and so is anything there that isn't a regular file. A write
// tells the game what the disk really took, as DOS does when the disk is full.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "assets/printable.h"
#include "host/bios_guest.h"
#include "host/cpu.h"
#include "host/dos.h"

namespace zolta::host {
namespace fs = std::filesystem;
namespace {

constexpr size_t kMaxName = 128;
constexpr size_t kMaxShownPath = 1024;  // a save-folder path in a warning

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// DOS answers these names with a character device wherever they appear.
bool is_device_name(const std::string& base) {
  const std::string stem = base.substr(0, base.find('.'));
  static constexpr std::array<std::string_view, 5> kDevices = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

// A base name that names a plain file inside a folder. Control characters, which no
// DOS name holds, never reach the player's disk.
bool is_safe_name(const std::string& base) {
  if (base.empty()) return false;
  if (std::any_of(base.begin(), base.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; }))
    return false;
  if (base.find_first_not_of('.') == std::string::npos) return false;  // ".", ".." and the like
  return !is_device_name(base);
}

// True when path is the folder itself or lies below it (both taken canonically).
bool inside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path target = fs::canonical(path, ec);
  if (ec) return false;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return false;
  auto [root_end, ignored] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  return root_end == root.end();
}

// A save-folder target that may be created or replaced: nothing there yet, or a
// plain file (never a symbolic link, which a write would follow out of the folder).
bool writable_target(const fs::path& target) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (ec) return status.type() == fs::file_type::not_found;
  return status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular;
}

}  // namespace

std::string Dos::base_name(const std::string& dos_name) {
  const size_t cut = dos_name.find_last_of("\\/:");
  return upper(cut == std::string::npos ? dos_name : dos_name.substr(cut + 1));
}

fs::path Dos::find(const fs::path& folder, const std::string& name) const { return find_dos_file(folder, name); }

fs::path Dos::resolve_write(const std::string& dos_name) const { return dos_write_target(paths, dos_name); }

fs::path find_dos_file(const fs::path& folder, const std::string& name) {
  if (folder.empty() || !is_safe_name(name)) return {};
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  fs::directory_iterator it(folder, ec);
  if (ec) return {};
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return {};
    const fs::directory_entry& entry = *it;
    if (upper(entry.path().filename().string()) != name) continue;
    std::error_code status_ec;
    if (!entry.is_regular_file(status_ec)) continue;
    if (entry.is_symlink(status_ec) && !inside(entry.path(), folder)) continue;
    return entry.path();
  }
  return {};
}

fs::path Dos::resolve_read(const std::string& dos_name) const {
  const std::string base = base_name(dos_name);
  fs::path saved = find(paths.save, base);
  return saved.empty() ? find(paths.game, base) : saved;
}

fs::path dos_write_target(const Dos::Paths& paths, const std::string& dos_name) {
  const std::string base = Dos::base_name(dos_name);
  if (paths.save.empty() || !is_safe_name(base)) return {};
  const fs::path saved = find_dos_file(paths.save, base);
  std::error_code ec;
  // A link to another file of the save folder: that file is the one replaced.
  if (!saved.empty()) return fs::is_symlink(saved, ec) ? fs::canonical(saved, ec) : saved;
  const fs::path target = paths.save / base;
  return writable_target(target) ? target : fs::path();
}

std::shared_ptr<HostFile> Dos::shared_file(const std::string& name) const {
  for (const OpenFile& slot : files)
    if (slot.file && slot.file->drafting() && slot.name == name) return slot.file;
  return nullptr;
}

std::shared_ptr<HostFile> Dos::draft_for(const std::string& name, bool create, bool& refused) {
  std::error_code ec;
  if (std::shared_ptr<HostFile> shared = shared_file(name)) {
    // Another handle writes the file already: this one writes the same new copy.
    if (create && !shared->cut_at(0, ec)) write_failed(shared->target(), ec);
    return shared;
  }
  const fs::path target = resolve_write(name);
  if (target.empty()) return nullptr;
  const fs::path from = create ? fs::path() : resolve_read(name);
  if (!create && from.empty()) return nullptr;
  fs::create_directories(paths.save, ec);
  std::shared_ptr<HostFile> draft;
  if (fs::exists(fs::symlink_status(target, ec)) && ::access(target.c_str(), W_OK) != 0) {
    ec.assign(errno, std::generic_category());  // a save made read-only stays as it is
  } else {
    draft = HostFile::draft(target, from, ec, &save_space());
  }
  if (!draft) {
    write_failed(target, ec);
    refused = true;
    return nullptr;
  }
  // Handles that read the name read the new copy from now on, as they would under DOS.
  for (OpenFile& slot : files)
    if (slot.file && slot.name == name) slot.file = draft;
  return draft;
}

Dos::OpenFile* Dos::file_of(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandles || !files[handle].file) return nullptr;
  return &files[handle];
}

void Dos::open(Cpu& cpu, bool create) {
  Registers& r = cpu.regs;
  const std::string name = hle::read_asciiz(memory, r.ds, r.dx, kMaxName);
  const std::string base = base_name(name);
  const bool writes = create || (r.ax & 7) != 0;
  int handle = kFirstFileHandle;
  while (handle < kHandles && files[handle].file) ++handle;
  const std::string shown = printable_text(name, kMaxName);
  if (handle == kHandles) {
    if (log) log(std::string(create ? "create " : "open ") + shown + " (too many open files)");
    return fail(cpu, kTooManyOpenFiles);
  }
  bool refused = false;
  std::shared_ptr<HostFile> file;
  if (writes) {
    file = draft_for(base, create, refused);
  } else if (!(file = shared_file(base))) {
    const fs::path path = resolve_read(name);
    std::error_code ec;
    if (!path.empty()) file = HostFile::open(path, ec);
  }
  if (log) log(std::string(create ? "create " : "open ") + shown + (file ? "" : refused ? " (refused)" : " (not found)"));
  if (file == nullptr) return fail(cpu, create ? kAccessDenied : kFileNotFound);
  files[handle] = OpenFile{file, file->target(), base, 0, writes};
  r.ax = static_cast<uint16_t>(handle);
  ok(cpu);
}

void Dos::read(Cpu& cpu) {
  Registers& r = cpu.regs;
  if (r.bx < kFirstFileHandle) {
    r.ax = 0;
    return ok(cpu);
  }
  OpenFile* open_file = file_of(r.bx);
  if (open_file == nullptr) return fail(cpu, kInvalidHandle);
  std::vector<uint8_t> buffer(r.cx);
  const size_t got = open_file->file->read_at(open_file->position, buffer.data(), buffer.size());
  open_file->position += got;
  for (size_t i = 0; i < got; ++i) memory.write8(hle::linear(r.ds, static_cast<uint16_t>(r.dx + i)), buffer[i]);
  r.ax = static_cast<uint16_t>(got);
  ok(cpu);
}

void Dos::write(Cpu& cpu) {
  Registers& r = cpu.regs;
  std::vector<uint8_t> buffer(r.cx);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = memory.read8(hle::linear(r.ds, static_cast<uint16_t>(r.dx + i)));
  if (r.bx == 1 || r.bx == 2) {
    for (uint8_t c : buffer) console_out(c);
    r.ax = r.cx;
    return ok(cpu);
  }
  OpenFile* open_file = file_of(r.bx);
  if (open_file == nullptr) return fail(cpu, kInvalidHandle);
  r.ax = 0;
  // A file opened only for reading takes nothing; that is no save that failed.
  if (!open_file->writes) return ok(cpu);
  HostFile& file = *open_file->file;
  std::error_code ec;
  if (buffer.empty()) {
    // The DOS way of setting a file's length to its position; the game isn't told of a failure.
    if (!file.cut_at(open_file->position, ec)) write_failed(file.target(), ec);
    return ok(cpu);
  }
  const size_t stored = file.write_at(open_file->position, buffer.data(), buffer.size(), ec);
  open_file->position += stored;
  if (stored < buffer.size()) write_failed(file.target(), ec);
  r.ax = static_cast<uint16_t>(stored);
  ok(cpu);
}

SaveSpace& Dos::save_space() {
  if (!space) space = std::make_unique<SaveSpace>(paths.save, save_files_limit, save_bytes_limit);
  return *space;
}

void Dos::write_failed(const fs::path& path, const std::error_code& reason) {
  std::string message;
  if (reason == std::errc::no_space_on_device && space && space->full()) {
    if (told_full) return;
    told_full = true;
    message = "Saves: the game filled its save folder (" + std::to_string(space->max_files()) + " files, " +
              std::to_string(space->max_bytes() / 1024) +
              " KB): it is told that its disk is full, and what it can't write there is not written";
  } else {
    if (unsaved.size() >= kMaxUnsaved || std::find(unsaved.begin(), unsaved.end(), path) != unsaved.end()) return;
    unsaved.push_back(path);
    message = "Saves: couldn't write " + printable_text(path.string(), kMaxShownPath) + ": " + reason.message();
  }
  if (warn) {
    warn(message);
  } else if (log) {
    log(message);
  }
}

void Dos::seek(Cpu& cpu) {
  Registers& r = cpu.regs;
  OpenFile* open_file = file_of(r.bx);
  if (open_file == nullptr) return fail(cpu, kInvalidHandle);
  const int32_t offset = static_cast<int32_t>(uint32_t{r.cx} << 16 | r.dx);
  const uint8_t origin = hle::low(r.ax);
  const uint64_t from = origin == 0 ? 0 : origin == 1 ? open_file->position : open_file->file->size();
  const int64_t to = static_cast<int64_t>(from) + offset;
  if (to < 0) return fail(cpu, kInvalidFunction);  // before the start; past the end is allowed
  open_file->position = static_cast<uint64_t>(to);
  r.ax = static_cast<uint16_t>(to);
  r.dx = static_cast<uint16_t>(to >> 16);
  ok(cpu);
}

bool Dos::close_slot(OpenFile& slot) {
  const std::shared_ptr<HostFile> file = std::move(slot.file);
  const bool wrote = slot.writes;
  slot = OpenFile{};
  if (!wrote || !file->drafting()) return true;
  for (const OpenFile& other : files)
    if (other.file == file && other.writes) return true;  // its last writer finishes it
  std::error_code ec;
  if (file->finish(ec)) return true;
  write_failed(file->target(), ec);
  return false;
}

void Dos::close(Cpu& cpu) {
  const uint16_t handle = cpu.regs.bx;
  if (handle < kFirstFileHandle) return ok(cpu);
  OpenFile* open_file = file_of(handle);
  if (open_file == nullptr) return fail(cpu, kInvalidHandle);
  if (!close_slot(*open_file)) return fail(cpu, kWriteFault);
  ok(cpu);
}

void Dos::close_all() {
  for (OpenFile& slot : files)
    if (slot.file) close_slot(slot);
}

void Dos::remove(Cpu& cpu) {
  log_once("delete refused: " + printable_text(hle::read_asciiz(memory, cpu.regs.ds, cpu.regs.dx, kMaxName), kMaxName));
  fail(cpu, kAccessDenied);
}

void Dos::attributes(Cpu& cpu) {
  Registers& r = cpu.regs;
  const std::string name = hle::read_asciiz(memory, r.ds, r.dx, kMaxName);
  if (hle::low(r.ax) == 0x00 && resolve_read(name).empty() && !shared_file(base_name(name)))
    return fail(cpu, kFileNotFound);
  r.cx = 0x0020;
  ok(cpu);
}

}  // namespace zolta::host
