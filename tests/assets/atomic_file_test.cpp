// The one writer of whole files: a replacement keeps the file's permissions and goes
// through links; a full disk (a file size limit, a full tmpfs), a read-only folder,
// something that isn't a file at the path or a kill in the middle leave the old file
// whole and say why.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "assets/atomic_file.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/scratch_mount.h"
#include "support/shared_folder.h"
#include "support/temp_dir.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned mode_of(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(AtomicFile, ReplacesTheFileKeepingItsPermissions) {
  const TempDir dir;
  std::string reason;
  ASSERT_TRUE(replace_file(dir / "a.txt", "new file", 0640, reason)) << reason;
  EXPECT_EQ(mode_of(dir / "a.txt"), 0640u);
  ::chmod((dir / "a.txt").c_str(), 0604);
  ASSERT_TRUE(replace_file(dir / "a.txt", "second", 0600, reason)) << reason;
  EXPECT_EQ(read_text(dir / "a.txt"), "second");
  EXPECT_EQ(mode_of(dir / "a.txt"), 0604u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.txt"});
}

// A new file gets its mode less the umask, as any file a program makes; a replaced one
// keeps the permissions it had, whatever the umask.
TEST(AtomicFile, ANewFileHonoursTheUmask) {
  struct Case {
    mode_t umask;
    unsigned new_mode;
    unsigned old_mode;  // 0: no file there yet
    unsigned expected;
  };
  const Case cases[] = {
      {077, 0644, 0, 0600}, {022, 0644, 0, 0644}, {027, 0666, 0, 0640},
      {002, 0600, 0, 0600}, {077, 0644, 0604, 0604}, {0, 0644, 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.umask) + " " + std::to_string(c.new_mode) + " " + std::to_string(c.old_mode));
    const TempDir dir;
    if (c.old_mode != 0) {
      write_text(dir / "f", "old");
      ::chmod((dir / "f").c_str(), c.old_mode);
    }
    const mode_t before = ::umask(c.umask);
    std::string reason;
    const bool written = replace_file(dir / "f", "new", c.new_mode, reason);
    ::umask(before);
    ASSERT_TRUE(written) << reason;
    EXPECT_EQ(mode_of(dir / "f"), c.expected);
    EXPECT_EQ(read_text(dir / "f"), "new");
  }
}

// Names up to the longest a folder holds: each one written, nothing else left beside it.
TEST(AtomicFile, WritesFilesOfTheLongestNames) {
  for (const size_t length : {size_t{200}, size_t{247}, size_t{248}, size_t{255}}) {
    SCOPED_TRACE(length);
    const TempDir dir;
    const std::string name(length, 'n');
    std::string reason;
    ASSERT_TRUE(replace_file(dir / name, "first", 0600, reason)) << reason;
    ASSERT_TRUE(replace_file(dir / name, "second", 0600, reason)) << reason;
    EXPECT_EQ(read_text(dir / name), "second");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{name});
  }
}

// True when text is whole UTF-8: no character cut short or begun by a continuation byte.
bool whole_utf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80             ? 1
                          : (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// A long name in UTF-8 whose temporary name must be cut: the cut keeps whole characters
// (a file system that takes only UTF-8 names refuses the rest), and the file is written.
TEST(AtomicFile, ALongNameKeepsWholeCharactersInItsTemporaryName) {
  struct Case {
    std::string lead;  // before the repeated character
    std::string character;
    size_t kept;  // bytes of the name the temporary one keeps
  };
  const Case cases[] = {
      {"", "\xC3\xA9", 246},              // two bytes, one halved by the cut
      {"", "\xE2\x82\xAC", 246},          // three bytes: one left of the last
      {"ab", "\xE2\x82\xAC", 245},        // three bytes: two left of the last
      {"a", "\xE2\x82\xAC", 247},         // the cut falls between two characters
      {"", "\xF0\x9F\x9A\x97", 244},      // four bytes: three left of the last
      {"a", "\xF0\x9F\x9A\x97", 245},
      {"ab", "\xF0\x9F\x9A\x97", 246},
  };
  for (const Case& c : cases) {
    std::string name = c.lead;
    while (name.size() + c.character.size() <= 255) name += c.character;
    SCOPED_TRACE(std::to_string(name.size()) + " bytes, " + std::to_string(c.character.size()) + "-byte characters");
    const TempDir dir;
    fs::path temp;
    const int fd = create_beside(dir / name, 0600, temp);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ::close(fd);
    const std::string temp_name = temp.filename().string();
    fs::remove(temp);
    EXPECT_TRUE(whole_utf8(temp_name));
    EXPECT_EQ(temp_name.substr(0, 1 + c.kept), "." + name.substr(0, c.kept));
    EXPECT_EQ(temp_name.size(), c.kept + 8);  // the dot, and "." with six random letters
    std::string reason;
    ASSERT_TRUE(replace_file(dir / name, "whole", 0600, reason)) << reason;
    EXPECT_EQ(read_text(dir / name), "whole");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{name});
  }
}

// A link, a chain of them or one to a file not there yet: the file at the end is
// written and every link stays a link.
TEST(AtomicFile, WritesThroughLinks) {
  const TempDir dir;
  fs::create_directories(dir / "real");
  write_text(dir / "real" / "settings.ini", "old");
  fs::create_symlink("real/settings.ini", dir / "middle");
  fs::create_symlink(dir / "middle", dir / "link");
  fs::create_symlink("real/new.ini", dir / "dangling");
  std::string reason;
  ASSERT_TRUE(replace_file(dir / "link", "through", 0600, reason)) << reason;
  ASSERT_TRUE(replace_file(dir / "dangling", "made", 0600, reason)) << reason;
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_TRUE(fs::is_symlink(dir / "middle"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(read_text(dir / "real" / "settings.ini"), "through");
  EXPECT_EQ(read_text(dir / "real" / "new.ini"), "made");
  EXPECT_EQ(entries(dir / "real"), (std::vector<std::string>{"new.ini", "settings.ini"}));

  fs::create_symlink("loop", dir / "loop");
  EXPECT_FALSE(replace_file(dir / "loop", "x", 0600, reason));
  EXPECT_EQ(reason, "Too many levels of symbolic links");
}

// Who owns a folder or a link of a case: the player, root or another user.
enum class Who { player, root, other };

// A write is never taken through a link or into a folder that another user may have put
// on its way: another user's link in a folder that others may write to (sticky or not,
// theirs or not) is not followed, nothing goes in or below another user's folder that
// others may write to, and for a relative path the current folder and those above it
// count as on the way. The player's and root's own links are followed everywhere, any
// link where only the player or root may write, and the player's own folder in another
// user's closed one is the player's. Root is judged as any player: each case runs as
// root and as an ordinary user, with the same outcome.
TEST(AtomicFile, WritesThroughNoLinkOrFolderOfAnotherUser) {
  if (!can_give_away()) GTEST_SKIP() << "needs root to give folders and links to another user";
  struct Case {
    const char* name;
    mode_t shared_mode;  // the folder the path goes through
    Who shared;
    mode_t inner_mode;  // a folder in it on the way, 0 for none
    Who inner;
    std::optional<Who> link;  // "out" at the end: a link to the player's file, or a new file
    bool from_inside;         // written as "out" from the innermost folder, the current one
    WriteTarget::Folders folders;
    std::string refused;  // the reason, "" when written; {shared}, {inner} and {root} filled in
  };
  const std::string in_shared = " is a link that another user (uid 54321) put in {shared}, ";
  const std::string not_followed = "; such a link isn't followed";
  const std::string theirs_open =
      "{shared} is a folder that another user (uid 54321) owns and every user may write to; nothing is written in or "
      "through it";
  const auto existing = WriteTarget::Folders::existing;
  const std::vector<Case> cases = {
      {"another user's link in a sticky folder every user writes to", 01777, Who::root, 0, Who::player, Who::other,
       false, existing, "{shared}/out" + in_shared + "a folder that {root} and every user may write to" + not_followed},
      {"the player's own link there", 01777, Who::root, 0, Who::player, Who::player, false, existing, ""},
      {"root's link there", 01777, Who::root, 0, Who::player, Who::root, false, existing, ""},
      {"a new file there", 01777, Who::root, 0, Who::player, std::nullopt, false, existing, ""},
      {"the folder owner's link in their own sticky folder", 01777, Who::other, 0, Who::player, Who::other, false,
       existing, theirs_open},
      {"another user's link in a folder every user writes to, not sticky", 0777, Who::root, 0, Who::player, Who::other,
       false, existing, "{shared}/out" + in_shared + "a folder that {root} and every user may write to" + not_followed},
      {"another user's link in a folder its group writes to", 0775, Who::root, 0, Who::player, Who::other, false,
       existing,
       "{shared}/out" + in_shared + "a folder that {root} and its group (gid 0, root) may write to" + not_followed},
      {"another user's link in their own closed folder", 0755, Who::other, 0, Who::player, Who::other, false, existing,
       "{shared}/out" + in_shared + "a folder that another user (uid 54321) owns" + not_followed},
      {"another user's link where only root writes", 0755, Who::root, 0, Who::player, Who::other, false, existing, ""},
      {"another user's link to a folder, on the way", 01777, Who::root, 0, Who::player, Who::other, false, existing,
       "{shared}/out" + in_shared + "a folder that {root} and every user may write to" + not_followed},
      {"a new file in another user's folder open to all", 0777, Who::other, 0, Who::player, std::nullopt, false,
       existing, theirs_open},
      {"a folder made in it", 0777, Who::other, 0, Who::player, std::nullopt, false, WriteTarget::Folders::make,
       theirs_open},
      {"the player's folder in it", 0777, Who::other, 0755, Who::player, std::nullopt, false, existing, theirs_open},
      {"a folder of another user's, group-writable, on the way", 0755, Who::root, 0775, Who::other, std::nullopt,
       false, existing,
       "{inner} is a folder that another user (uid 54321) owns and its group (gid 54321) may write to; nothing is "
       "written in or through it"},
      {"the player's folder in another user's closed one", 0755, Who::other, 0755, Who::player, std::nullopt, false,
       existing, ""},
      {"from inside another user's folder open to all", 0777, Who::other, 0, Who::player, std::nullopt, true, existing,
       theirs_open},
      {"from the player's folder inside it", 0777, Who::other, 0755, Who::player, std::nullopt, true, existing,
       theirs_open},
      {"from the player's own folder", 0755, Who::root, 0755, Who::player, std::nullopt, true, existing, ""},
  };
  for (const uid_t player : {uid_t{0}, kPlainPlayer}) {
    const auto uid = [player](Who who) { return who == Who::player ? player : who == Who::root ? 0 : kOtherUser; };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (player == 0 ? ", as root" : ", as an ordinary user"));
      const TempDir dir;
      ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
      const fs::path secret = dir / "private" / "secret.txt";
      write_text(secret, "the player's own");
      ASSERT_TRUE(give_to(secret.parent_path(), player) && give_to(secret, player));
      const fs::path shared = dir / "shared";
      ASSERT_TRUE(make_folder_with_mode(shared, c.shared_mode) && give_to(shared, uid(c.shared)));
      fs::path end = shared;
      const bool on_the_way = std::string(c.name).find("on the way") != std::string::npos && c.link;
      if (c.inner_mode != 0) {
        end = shared / "inner";
        ASSERT_TRUE(make_folder_with_mode(end, c.inner_mode) && give_to(end, uid(c.inner)));
      }
      fs::path written = end / "out";
      if (c.link) {
        ASSERT_TRUE(plant_link(on_the_way ? secret.parent_path() : secret, end / "out", uid(*c.link)));
        if (on_the_way) written = end / "out" / "secret.txt";
      }
      if (c.folders == WriteTarget::Folders::make) written = end / "new" / "out";
      const std::string outcome = as_user(player, [&] {
        if (c.from_inside && ::chdir(end.c_str()) != 0) return std::string("(no chdir)");
        std::string reason;
        int number = 0;
        const bool done = replace_file(c.from_inside ? fs::path("out") : written, "replaced", 0600, reason, &number,
                                       c.folders);
        return done ? std::string("written") : std::to_string(number) + ": " + reason;
      });
      std::string refused = c.refused;
      for (const auto& [mark, text] : {std::pair<std::string, std::string>{"{shared}", shared.string()},
                                       {"{inner}", (shared / "inner").string()},
                                       {"{root}", player == 0 ? "you own" : "root owns"}}) {
        for (size_t at; (at = refused.find(mark)) != std::string::npos;) refused.replace(at, mark.size(), text);
      }
      EXPECT_EQ(outcome, refused.empty() ? "written" : std::to_string(EACCES) + ": " + refused);
      const bool through = refused.empty() && c.link;
      EXPECT_EQ(read_text(secret), through ? "replaced" : "the player's own");
      EXPECT_EQ(fs::exists(fs::symlink_status(end / "new")), refused.empty() && c.folders == WriteTarget::Folders::make);
      if (c.link) {
        EXPECT_TRUE(fs::is_symlink(end / "out"));
      } else if (!refused.empty()) {
        EXPECT_FALSE(fs::exists(end / "out"));
      }
      // No temporary file is left on either side of a link.
      EXPECT_EQ(entries(secret.parent_path()).size(), through && on_the_way ? 2u : 1u);
    }
  }
}

// Each way a write fails: the old file (or whatever stood at the path) is as it was,
// nothing else is left in the folder, and the reason is the system's.
TEST(AtomicFile, AFailureLeavesWhatWasThereAndSaysWhy) {
  const std::string old_text = "the player's file, byte for byte";
  const std::string new_text(4096, 'n');
  {
    SCOPED_TRACE("full disk");
    const TempDir dir;
    write_text(dir / "f", old_text);
    std::string reason;
    bool written = true;
    {
      const FileSizeLimit limit{100};
      ASSERT_TRUE(limit.set());
      written = replace_file(dir / "f", new_text, 0600, reason);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, "File too large");
    EXPECT_EQ(read_text(dir / "f"), old_text);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"f"});
  }
  // A small tmpfs of this test's own, full or read-only (root only).
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full tmpfs" : "read-only folder");
    const TempDir dir;
    const fs::path folder = dir / "mounted";
    const ScratchMount mount(folder, "size=64k");
    if (!mount.set()) {
      std::printf("no tmpfs of this test's own here (needs root): not tried\n");
      continue;
    }
    write_text(folder / "f", old_text);
    if (full) {
      mount.fill_space();
    } else {
      ASSERT_TRUE(mount.read_only());
    }
    std::string reason;
    EXPECT_FALSE(replace_file(folder / "f", new_text, 0600, reason));
    EXPECT_EQ(reason, full ? "No space left on device" : "Read-only file system");
    EXPECT_EQ(read_text(folder / "f"), old_text);
    EXPECT_EQ(entries(folder), full ? (std::vector<std::string>{"f", "filler"}) : std::vector<std::string>{"f"});
  }
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // what stands at the path
    std::string reason;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "Not a regular file"},
      {"no folder", [](const fs::path&) {}, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const fs::path path = c.reason == "No such file or directory" ? dir / "missing" / "f" : dir / "f";
    c.make(path);
    const auto type = fs::symlink_status(path).type();
    std::string reason;
    EXPECT_FALSE(replace_file(path, new_text, 0600, reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(fs::symlink_status(path).type(), type);
    EXPECT_EQ(entries(dir.path()).size(), type == fs::file_type::not_found ? 0u : 1u);
  }
}

// Killed at any moment while it writes one version after another, a program leaves one
// of them whole.
TEST(AtomicFile, AKillInTheMiddleLeavesAWholeFile) {
  const TempDir dir;
  const std::string a(3 << 20, 'a');
  const std::string b(3 << 20, 'b');
  std::string reason;
  ASSERT_TRUE(replace_file(dir / "f", a, 0600, reason));
  for (const int after_ms : {5, 40, 150}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        std::string why;
        replace_file(dir / "f", i % 2 == 0 ? b : a, 0600, why);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string text = read_text(dir / "f");
    EXPECT_TRUE(text == a || text == b) << after_ms << " ms: " << text.size() << " bytes";
  }
}

// A stream of bytes: a failed append says how much reached the file, and the file can
// still be cut and put in place; one that isn't committed leaves nothing.
TEST(AtomicFile, AStreamThatFailsCanStillBeFinished) {
  const TempDir dir;
  write_text(dir / "f", "old");
  {
    AtomicFile file(dir / "f", 0600);
    ASSERT_TRUE(file.append("abc"));
  }
  EXPECT_EQ(read_text(dir / "f"), "old");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"f"});

  AtomicFile file(dir / "f", 0600);
  ASSERT_TRUE(file.append(std::string(50, 'x')));
  {
    const FileSizeLimit limit{80};
    ASSERT_TRUE(limit.set());
    EXPECT_FALSE(file.append(std::string(50, 'y')));
  }
  EXPECT_EQ(file.reason(), "File too large");
  EXPECT_EQ(file.size(), 80u);
  EXPECT_TRUE(file.truncate(60));
  EXPECT_TRUE(file.write_at(0, "H"));
  EXPECT_TRUE(file.commit());
  EXPECT_EQ(read_text(dir / "f"), "H" + std::string(49, 'x') + std::string(10, 'y'));

  // A copy that never takes another file's place.
  AtomicFile copy(dir / "f", 0600);
  ASSERT_TRUE(copy.append("copy"));
  EXPECT_FALSE(copy.commit_new());
  EXPECT_EQ(copy.reason(), "File exists");
  EXPECT_EQ(read_text(dir / "f").size(), 60u);
}

}  // namespace
}  // namespace zolta::testing
