// DOS files: a flat drive C: whose names are matched without case in the game folder
// and the save folder; every write lands in the save folder, copied there first.
// Names that could leave those folders (".", "..", empty, DOS device names, symbolic
// links that point elsewhere) are treated as missing files. A write tells the game what
// the disk really took, as DOS does when the disk is full.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/bios_guest.h"
#include "host/cpu.h"
#include "host/dos.h"

namespace zolta::host {
namespace fs = std::filesystem;
namespace {

constexpr size_t kMaxName = 128;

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

// A base name that names a plain file inside a folder.
bool is_safe_name(const std::string& base) {
  if (base.empty()) return false;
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

// Copies the bytes of a file into a new or emptied file; false with the system's
// reason when a read or write fails.
bool copy_bytes(const fs::path& from, const fs::path& to, std::error_code& ec) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ec.assign(errno, std::generic_category());
    ::close(in);
    return false;
  }
  int error = 0;
  std::vector<char> buffer(65536);
  while (error == 0) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    for (ssize_t put = 0; put < got && error == 0;) {
      const ssize_t n = ::write(out, buffer.data() + put, static_cast<size_t>(got - put));
      if (n > 0) {
        put += n;
      } else if (n == 0 || errno != EINTR) {
        error = n == 0 ? ENOSPC : errno;
      }
    }
  }
  if (::close(out) != 0 && error == 0) error = errno;
  ::close(in);
  if (error != 0) ec.assign(error, std::generic_category());
  return error == 0;
}

}  // namespace

std::string Dos::base_name(const std::string& dos_name) {
  const size_t cut = dos_name.find_last_of("\\/:");
  return upper(cut == std::string::npos ? dos_name : dos_name.substr(cut + 1));
}

fs::path Dos::find(const fs::path& folder, const std::string& name) const {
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

fs::path Dos::resolve_write(const std::string& dos_name, bool truncate) {
  const std::string base = base_name(dos_name);
  if (paths.save.empty() || !is_safe_name(base)) return {};
  fs::path saved = find(paths.save, base);
  if (!saved.empty()) return saved;
  std::error_code ec;
  fs::create_directories(paths.save, ec);
  const fs::path target = paths.save / base;
  if (!writable_target(target)) return {};
  if (!truncate) {
    const fs::path original = find(paths.game, base);
    if (original.empty()) return {};
    const bool existed = fs::exists(fs::symlink_status(target, ec));
    ec.clear();
    if (!copy_bytes(original, target, ec)) {
      // A copy cut short (a full disk) would stand for the game's file from now on.
      write_failed(target, ec);
      std::error_code ignored;
      if (!existed) fs::remove(target, ignored);
      return {};
    }
  }
  return target;
}

int Dos::alloc_handle(std::FILE* file, const fs::path& path) {
  // Unbuffered: reads and writes go straight to the file, so a write's count is what
  // the disk took and no read sees bytes from before a write.
  std::setvbuf(file, nullptr, _IONBF, 0);
  for (int handle = kFirstFileHandle; handle < kHandles; ++handle) {
    if (files[handle].file) continue;
    files[handle].file.reset(file);
    files[handle].path = path;
    return handle;
  }
  std::fclose(file);
  return -1;
}

Dos::OpenFile* Dos::file_of(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandles || !files[handle].file) return nullptr;
  return &files[handle];
}

void Dos::open(Cpu& cpu, bool create) {
  Registers& r = cpu.regs;
  const std::string name = hle::read_asciiz(memory, r.ds, r.dx, kMaxName);
  fs::path path;
  const char* mode;
  if (create) {
    path = resolve_write(name, true);
    mode = "w+b";
  } else if ((r.ax & 7) != 0) {
    path = resolve_write(name, false);
    mode = "r+b";
  } else {
    path = resolve_read(name);
    mode = "rb";
  }
  std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), mode);
  if (log) log(std::string(create ? "create " : "open ") + name + (file == nullptr ? " (not found)" : ""));
  if (file == nullptr) return fail(cpu, create ? kAccessDenied : kFileNotFound);
  const int handle = alloc_handle(file, path);
  if (handle < 0) return fail(cpu, kTooManyOpenFiles);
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
  const size_t got = std::fread(buffer.data(), 1, buffer.size(), open_file->file.get());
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
  std::FILE* file = open_file->file.get();
  if (buffer.empty()) {
    // The DOS way of cutting a file at its position; the game isn't told of a failure.
    const off_t position = ftello(file);
    if (position >= 0 && ftruncate(fileno(file), position) != 0) {
      write_failed(open_file->path, std::error_code(errno, std::generic_category()));
    }
    r.ax = 0;
    return ok(cpu);
  }
  r.ax = static_cast<uint16_t>(store(*open_file, buffer));
  ok(cpu);
}

size_t Dos::store(OpenFile& open_file, const std::vector<uint8_t>& bytes) {
  std::FILE* file = open_file.file.get();
  const off_t at = ftello(file);
  size_t stored = 0;
  int error = at < 0 ? errno : 0;
  while (at >= 0 && stored < bytes.size()) {
    const off_t to = at + static_cast<off_t>(stored);
    const ssize_t n = pwrite(fileno(file), bytes.data() + stored, bytes.size() - stored, to);
    if (n > 0) {
      stored += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      error = n == 0 ? ENOSPC : errno;
      break;
    }
  }
  if (at >= 0) fseeko(file, at + static_cast<off_t>(stored), SEEK_SET);
  // A file opened only for reading takes nothing; that is no save that failed.
  if (stored < bytes.size() && error != EBADF) {
    write_failed(open_file.path, std::error_code(error, std::generic_category()));
  }
  return stored;
}

void Dos::write_failed(const fs::path& path, const std::error_code& reason) {
  if (std::find(unsaved.begin(), unsaved.end(), path) != unsaved.end()) return;
  unsaved.push_back(path);
  const std::string message = "Saves: couldn't write " + path.string() + ": " + reason.message();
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
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  std::FILE* file = open_file->file.get();
  if (fseeko(file, offset, whence) != 0) return fail(cpu, kInvalidFunction);
  const off_t position = ftello(file);
  if (position < 0) return fail(cpu, kInvalidFunction);
  r.ax = static_cast<uint16_t>(position);
  r.dx = static_cast<uint16_t>(position >> 16);
  ok(cpu);
}

void Dos::close(Cpu& cpu) {
  const uint16_t handle = cpu.regs.bx;
  if (handle < kFirstFileHandle) return ok(cpu);
  OpenFile* open_file = file_of(handle);
  if (open_file == nullptr) return fail(cpu, kInvalidHandle);
  const fs::path path = open_file->path;
  std::FILE* file = open_file->file.release();
  *open_file = OpenFile{};
  if (std::fclose(file) != 0) {
    write_failed(path, std::error_code(errno, std::generic_category()));
    return fail(cpu, kWriteFault);
  }
  ok(cpu);
}

void Dos::remove(Cpu& cpu) {
  log_once("delete refused: " + hle::read_asciiz(memory, cpu.regs.ds, cpu.regs.dx, kMaxName));
  fail(cpu, kAccessDenied);
}

void Dos::attributes(Cpu& cpu) {
  Registers& r = cpu.regs;
  if (hle::low(r.ax) == 0x00 && resolve_read(hle::read_asciiz(memory, r.ds, r.dx, kMaxName)).empty())
    return fail(cpu, kFileNotFound);
  r.cx = 0x0020;
  ok(cpu);
}

}  // namespace zolta::host
