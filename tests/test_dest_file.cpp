// The destination file writer: which route each destination takes (replacement, in place,
// streamed), and what every fault leaves behind, with the faults made real: file-size limits,
// small file systems short of room or of inodes, sticky and closed folders, an ordinary user,
// hard links, and a kill in the middle of a large write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "conversion/dest_file.h"
#include "system/errors.h"
#include "tests/file_support.h"

namespace gbbig {
namespace {

namespace fs = std::filesystem;

using namespace testing_files;  // NOLINT(build/namespaces)

struct stat Stat(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st;
}

// Every name below dir, relative to it.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.insert(e.path().lexically_relative(dir).string());
  return names;
}

// Bytes that differ at every place from their neighbours, so that a shifted or partial copy
// shows.
std::string NewContent(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23 + i / 4096 % 3);
  return s;
}

// The text of the failure that writing gives ("" when it is written): the fixed message, then
// the explained one.
struct Result {
  std::string message;
  std::string explained;
};

Result WriteAndCommit(
    const std::string& name, const std::string& bytes,
    const std::function<void()>& beforeCommit = [] {}) {
  try {
    DestinationFile file(name);
    file.Write(bytes);
    beforeCommit();
    file.Commit();
    return {};
  } catch (const PlatformError& e) {
    return {e.what(), e.Explained()};
  }
}

// A small file system of its own, mounted for a test (root only); unmounted at the end.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& at, const char* type, const std::string& options) : at_(at) {
    fs::create_directories(at);
    mounted_ = geteuid() == 0 && mount(type, at.c_str(), type, 0, options.c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

class DestinationFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gbbig-dest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);  // reachable for the unprivileged child
    // Staged copies go to a folder of the test's own, where what is left can be seen.
    stage_ = dir_ / "stage";
    fs::create_directory(stage_);
    chmod(stage_.c_str(), 01777);
    const char* old = getenv("TMPDIR");
    if (old != nullptr) oldTmpdir_ = old;
    hadTmpdir_ = old != nullptr;
    setenv("TMPDIR", stage_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmpdir_) {
      setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    fs::remove_all(dir_);
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
  fs::path stage_;
  std::string oldTmpdir_;
  bool hadTmpdir_ = false;
};

// ---- The fault table ----

enum class Who { Root, Nobody };
// StageError: writing the staged file beside OUT failed; CannotStage: no staged file could be
// made, beside OUT nor under $TMPDIR.
enum class Expect { Written, CannotCreate, WriteError, StageError, CannotStage };
enum class Content { Old, New, NewUpToLimit };  // NewUpToLimit: the copy is kept
enum class Route { Created, Replaced, InPlace, Untouched };

struct FaultCase {
  const char* name;
  // Makes the files in folder (the test's folder, or the small file system) and returns OUT.
  std::function<std::string(const fs::path& folder)> prepare;
  Who who;
  std::size_t newBytes;
  Expect expect;
  int error;  // the reason the failure gives (errno)
  Content content;
  Route route;
  rlim_t fileSizeLimit = 0;    // RLIMIT_FSIZE from the start, or
  bool limitAtCommit = false;  // only once everything was staged
  bool withoutProc = false;    // /proc hidden from the writer (a mount namespace of its own)
};

// In a child: takes /proc out of sight in a mount namespace of the child's own.
bool HideProc() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         umount2("/proc", MNT_DETACH) == 0 && access("/proc/self/fd", F_OK) != 0;
}

const std::string kOld = "old content\r\nof the destination\r\n";

fs::path Old(const fs::path& folder, const char* name, mode_t mode = 0644) {
  WriteFile(folder / name, kOld);
  chmod((folder / name).c_str(), mode);
  return folder / name;
}
fs::path OldLinked(const fs::path& folder, const char* name) {
  const fs::path out = Old(folder, name);
  fs::create_hard_link(out, folder / (std::string(name) + ".link"));
  return out;
}
fs::path Folder(const fs::path& parent, const char* name, mode_t mode) {
  fs::create_directory(parent / name);
  chmod((parent / name).c_str(), mode);
  return parent / name;
}
constexpr uid_t kOtherUser = 4242;  // neither root nor the writer

fs::path Give(const fs::path& p, uid_t uid, gid_t gid) {
  if (chown(p.c_str(), uid, gid) != 0) ADD_FAILURE() << "chown " << p;
  return p;
}

class FaultTable : public DestinationFileTest {
 protected:
  // Runs one case in a child (its user, limits and umask stay there) and checks the result,
  // the message, OUT's bytes, owner and mode, and that nothing else is left anywhere.
  void Check(const FaultCase& c, const fs::path& folder) {
    SCOPED_TRACE(c.name);
    const std::string out = c.prepare(folder);
    struct stat before {};
    const bool existed = stat(out.c_str(), &before) == 0;  // through a link: its target
    const std::string old = existed ? ReadFile(out) : "";
    const std::set<std::string> entriesBefore = Entries(dir_);
    const std::string bytes = NewContent(c.newBytes);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int status = InChild([&] {
      close(pipeFds[0]);
      signal(SIGXFSZ, SIG_IGN);  // as both programs do: the write fails with EFBIG
      if (c.withoutProc && !HideProc()) return 13;
      if (c.who == Who::Nobody && !BecomeNobody()) return 10;
      const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
      if (c.fileSizeLimit != 0 && !c.limitAtCommit && setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 11;
      const Result r = WriteAndCommit(out, bytes, [&] {
        if (c.limitAtCommit) setrlimit(RLIMIT_FSIZE, &limit);
      });
      const std::string text = r.message + '\n' + r.explained;
      return write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0
                                                                                              : 12;
    });
    close(pipeFds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t k; (k = read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, k);
    close(pipeFds[0]);
    ASSERT_NE(status, 13) << "could not hide /proc";
    ASSERT_EQ(status, 0) << "the child could not run the case";
    const std::string message = text.substr(0, text.find('\n'));
    const std::string explained = text.substr(text.find('\n') + 1);

    // What is left: the entries as they were, OUT if it was made, and the kept copy if any.
    std::set<std::string> expectedEntries = entriesBefore;
    if (c.route == Route::Created) expectedEntries.insert(fs::path(out).lexically_relative(dir_));
    std::string kept;
    if (c.content == Content::NewUpToLimit) {
      // Beside OUT, where its folder lets a file be made, else under $TMPDIR.
      for (const std::string& e : Entries(dir_))
        if (entriesBefore.count(e) == 0 && e.find(".gbbig-new") != std::string::npos)
          kept = (dir_ / e).string();
      ASSERT_FALSE(kept.empty()) << "no copy kept";
      EXPECT_NE(fs::path(kept).filename().string().find(fs::path(out).filename().string() + "."),
                std::string::npos)
          << kept << " is not named after OUT";
      EXPECT_TRUE(ReadFile(kept) == bytes) << "the kept copy is not the whole new content";
      expectedEntries.insert(fs::path(kept).lexically_relative(dir_));
    }
    EXPECT_EQ(Entries(dir_), expectedEntries);

    switch (c.expect) {
      case Expect::Written:
        EXPECT_EQ(message, "");
        break;
      case Expect::CannotCreate:
        EXPECT_EQ(message, CannotCreateFile(out));
        EXPECT_EQ(explained, WithReason(message, c.error));
        break;
      case Expect::StageError:
        EXPECT_EQ(message, CannotStageIn(fs::path(out).parent_path().string() + "/"));
        EXPECT_EQ(explained, WithReason(message, c.error));
        break;
      case Expect::CannotStage:
        EXPECT_EQ(message, out + ": " + CannotStageIn(std::string(getenv("TMPDIR")) + "/"));
        EXPECT_EQ(explained, WithReason(message, c.error));
        break;
      case Expect::WriteError:
        EXPECT_EQ(message, kStreamWriteError);
        EXPECT_EQ(explained, kept.empty()
                                 ? WithReason(message, c.error)
                                 : WithReason(message, c.error) + "; '" + out +
                                       "' is incomplete, its whole new content is kept in '" +
                                       kept + "'");  // plain names, quoted
        break;
    }

    struct stat after {};
    ASSERT_EQ(stat(out.c_str(), &after) == 0, c.route != Route::Untouched || existed);
    if (!existed) return;
    switch (c.content) {
      case Content::Old:
        EXPECT_TRUE(ReadFile(out) == old) << "OUT lost its old content";
        break;
      case Content::New:
        EXPECT_TRUE(ReadFile(out) == bytes) << "OUT does not hold the new content";
        break;
      case Content::NewUpToLimit:
        EXPECT_TRUE(ReadFile(out) == bytes.substr(0, c.fileSizeLimit));
        break;
    }
    EXPECT_EQ(after.st_ino == before.st_ino, c.route != Route::Replaced) << "the route";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (!kept.empty()) fs::remove(kept);
  }
};

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// What any user can make: hard links, a file-size limit, a missing staging folder.
TEST_F(FaultTable, LinksAndLimits) {
  const std::vector<FaultCase> cases = {
      {"a missing OUT is created", [](const fs::path& d) { return d / "new.txt"; }, Who::Root, kKiB,
       Expect::Written, 0, Content::New, Route::Created},
      {"one link: replaced", [](const fs::path& d) { return Old(d, "one.txt", 0640); }, Who::Root,
       kKiB, Expect::Written, 0, Content::New, Route::Replaced},
      {"hard-linked: in place", [](const fs::path& d) { return OldLinked(d, "two.txt"); },
       Who::Root, 300 * kKiB, Expect::Written, 0, Content::New, Route::InPlace},
      {"hard-linked, shorter content: in place and cut",
       [](const fs::path& d) { return OldLinked(d, "cut.txt"); }, Who::Root, 5, Expect::Written, 0,
       Content::New, Route::InPlace},
      {"hard-linked, empty content", [](const fs::path& d) { return OldLinked(d, "empty.txt"); },
       Who::Root, 0, Expect::Written, 0, Content::New, Route::InPlace},
      {"a link in another folder to a hard-linked file",
       [](const fs::path& d) {
         OldLinked(d, "target.txt");
         Folder(d, "links", 0755);
         fs::create_symlink("../target.txt", d / "links" / "to-target");
         return d / "links" / "to-target";
       },
       Who::Root, kKiB, Expect::Written, 0, Content::New, Route::InPlace},
      {"one link, size limit", [](const fs::path& d) { return Old(d, "limit1.txt"); }, Who::Root,
       1 * kMiB, Expect::WriteError, EFBIG, Content::Old, Route::Untouched, 64 * kKiB},
      {"through a link in another folder, size limit",
       [](const fs::path& d) {
         Old(d, "limit-target.txt", 0620);
         Folder(d, "more-links", 0755);
         fs::create_symlink("../limit-target.txt", d / "more-links" / "link");
         return d / "more-links" / "link";
       },
       Who::Root, 1 * kMiB, Expect::WriteError, EFBIG, Content::Old, Route::Untouched, 64 * kKiB},
      {"hard-linked, size limit while staging",
       [](const fs::path& d) { return OldLinked(d, "limit2.txt"); }, Who::Root, 1 * kMiB,
       Expect::StageError, EFBIG, Content::Old, Route::Untouched, 64 * kKiB},
      // The limit falls between staging and writing OUT: OUT is touched, so the copy stays.
      {"hard-linked, size limit reached in OUT",
       [](const fs::path& d) { return OldLinked(d, "limit3.txt"); }, Who::Root, 1 * kMiB,
       Expect::WriteError, EFBIG, Content::NewUpToLimit, Route::InPlace, 64 * kKiB, true},
  };
  for (const FaultCase& c : cases) Check(c, dir_);
}

// Where OUT's folder lets no file be made, the staged file goes under $TMPDIR; the failure to
// make it there names that folder.
TEST_F(FaultTable, NoFolderToStageIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run cases as the user nobody";
  const auto closed = [](const fs::path& d) {
    return Old(Folder(d, "closed", 0755), "shared.txt", 0666);
  };
  Check({"a folder nobody may not write: staged under $TMPDIR", closed, Who::Nobody, kKiB,
         Expect::Written, 0, Content::New, Route::InPlace},
        dir_);
  fs::remove_all(dir_ / "closed");
  setenv("TMPDIR", (dir_ / "missing-folder").c_str(), 1);
  Check({"a folder nobody may not write, $TMPDIR missing", closed, Who::Nobody, kKiB,
         Expect::CannotStage, ENOENT, Content::Old, Route::Untouched},
        dir_);
  setenv("TMPDIR", stage_.c_str(), 1);
}

// Rights: run by the user nobody, since root may write anything.
TEST_F(FaultTable, RightsOfAnOrdinaryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run cases as the user nobody";
  std::FILE* protectedRegular = std::fopen("/proc/sys/fs/protected_regular", "r");
  int level = 0;
  if (protectedRegular != nullptr) {
    if (std::fscanf(protectedRegular, "%d", &level) != 1) level = 0;
    std::fclose(protectedRegular);
  }
  if (level == 0)
    std::printf("note: fs.protected_regular is off here; the sticky cases do not meet it\n");
  const bool refused = level > 0;  // as the shell's ">" is refused
  const std::vector<FaultCase> cases = {
      {"own file in a folder nobody may not write",
       [](const fs::path& d) {
         return Give(Old(Folder(d, "closed", 0755), "mine.txt"), kNobody, kNobody);
       },
       Who::Nobody, kKiB, Expect::Written, 0, Content::New, Route::InPlace},
      {"root's writable file in a folder nobody may not write",
       [](const fs::path& d) { return Old(Folder(d, "closed2", 0755), "shared.txt", 0666); },
       Who::Nobody, kKiB, Expect::Written, 0, Content::New, Route::InPlace},
      // A replacement could not keep the owner: the file would become nobody's.
      {"root's writable file in an open folder",
       [](const fs::path& d) { return Old(Folder(d, "open", 0777), "shared.txt", 0666); },
       Who::Nobody, kKiB, Expect::Written, 0, Content::New, Route::InPlace},
      {"own file of a group that nobody is not in",
       [](const fs::path& d) {
         return Give(Old(Folder(d, "open2", 0777), "group.txt", 0664), kNobody, 0);
       },
       Who::Nobody, kKiB, Expect::Written, 0, Content::New, Route::InPlace},
      // The sticky bit forbids the rename; and where fs.protected_regular is on, the O_CREAT
      // open of this file (owned neither by the writer nor by the folder's owner) is refused,
      // as for the shell.
      {"another user's writable file in a sticky folder",
       [](const fs::path& d) {
         return Give(Old(Folder(d, "sticky", 01777), "shared.txt", 0666), kOtherUser, kOtherUser);
       },
       Who::Nobody, kKiB, refused ? Expect::CannotCreate : Expect::Written, refused ? EACCES : 0,
       refused ? Content::Old : Content::New, refused ? Route::Untouched : Route::InPlace},
      {"own file in a sticky folder",
       [](const fs::path& d) {
         return Give(Old(Folder(d, "sticky2", 01777), "mine.txt"), kNobody, kNobody);
       },
       Who::Nobody, kKiB, Expect::Written, 0, Content::New, Route::Replaced},
      {"own file, hard-linked, in a sticky folder, size limit",
       [](const fs::path& d) {
         return Give(OldLinked(Folder(d, "sticky3", 01777), "mine.txt"), kNobody, kNobody);
       },
       Who::Nobody, 1 * kMiB, Expect::StageError, EFBIG, Content::Old, Route::Untouched, 64 * kKiB},
      {"root's read-only file in an open folder",
       [](const fs::path& d) { return Old(Folder(d, "open3", 0777), "root.txt", 0644); },
       Who::Nobody, kKiB, Expect::CannotCreate, EACCES, Content::Old, Route::Untouched},
      {"own read-only file",
       [](const fs::path& d) {
         return Give(Old(Folder(d, "open4", 0777), "readonly.txt", 0444), kNobody, kNobody);
       },
       Who::Nobody, kKiB, Expect::CannotCreate, EACCES, Content::Old, Route::Untouched},
      {"new file in a folder nobody may not write",
       [](const fs::path& d) { return Folder(d, "closed3", 0755) / "new.txt"; }, Who::Nobody, kKiB,
       Expect::CannotCreate, EACCES, Content::Old, Route::Untouched},
  };
  for (const FaultCase& c : cases) Check(c, dir_);
}

// Small file systems: short of inodes, short of room, and one that cannot reserve room.
TEST_F(FaultTable, SmallFileSystems) {
  struct OnFileSystem {
    const char* type;
    const char* options;
    FaultCase fault;
  };
  const auto fill = [](const fs::path& d) { WriteFile(d / "filler", "x"); };
  const std::vector<OnFileSystem> cases = {
      // Root folder and OUT use both inodes: no fresh file beside OUT.
      {"tmpfs",
       "size=4m,nr_inodes=2,mode=0755",
       {"no inode left, room enough", [](const fs::path& d) { return Old(d, "full.txt"); },
        Who::Root, 2 * kMiB, Expect::Written, 0, Content::New, Route::InPlace}},
      {"tmpfs",
       "size=1m,nr_inodes=2,mode=0755",
       {"no inode left, no room", [](const fs::path& d) { return Old(d, "full.txt"); }, Who::Root,
        2 * kMiB, Expect::WriteError, ENOSPC, Content::Old, Route::Untouched}},
      {"tmpfs",
       "size=1m,nr_inodes=2,mode=0755",
       {"no inode left for a new file",
        [&](const fs::path& d) {
          fill(d);
          return d / "new.txt";
        },
        Who::Root, kKiB, Expect::CannotCreate, ENOSPC, Content::Old, Route::Untouched}},
      {"tmpfs",
       "size=1m,mode=0755",
       {"one link, no room", [](const fs::path& d) { return Old(d, "full.txt"); }, Who::Root,
        2 * kMiB, Expect::WriteError, ENOSPC, Content::Old, Route::Untouched}},
      {"tmpfs",
       "size=1m,mode=0755",
       {"hard-linked, no room", [](const fs::path& d) { return OldLinked(d, "full.txt"); },
        Who::Root, 2 * kMiB, Expect::StageError, ENOSPC, Content::Old, Route::Untouched}},
      {"tmpfs",
       "size=1m,mode=0755",
       {"new file, no room", [](const fs::path& d) { return d / "new.txt"; }, Who::Root, 2 * kMiB,
        Expect::WriteError, ENOSPC, Content::Old, Route::Untouched}},
      // ramfs can neither reserve room nor make unnamed files.
      {"ramfs",
       "mode=0755",
       {"no reservation, hard-linked", [](const fs::path& d) { return OldLinked(d, "r.txt"); },
        Who::Root, 300 * kKiB, Expect::Written, 0, Content::New, Route::InPlace}},
      {"ramfs",
       "mode=0755",
       {"no unnamed files, one link", [](const fs::path& d) { return Old(d, "r1.txt"); }, Who::Root,
        kKiB, Expect::Written, 0, Content::New, Route::Replaced}},
      {"ramfs",
       "mode=0755",
       {"no unnamed files, new file", [](const fs::path& d) { return d / "r2.txt"; }, Who::Root,
        kKiB, Expect::Written, 0, Content::New, Route::Created}},
  };
  for (const OnFileSystem& c : cases) {
    const SmallFileSystem small(dir_ / "small", c.type, c.options);
    if (!small.Mounted()) {
      GTEST_SKIP() << "cannot mount " << c.type << " (" << small.Why()
                   << "); the cases on small file systems need root";
    }
    Check(c.fault, dir_ / "small");
  }
}

// Without /proc an unnamed file cannot be given a name: named fresh and staged files serve.
TEST_F(FaultTable, WithoutProc) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hide /proc in a mount namespace";
  const std::vector<FaultCase> cases = {
      {"a missing OUT is created", [](const fs::path& d) { return d / "new.txt"; }, Who::Root, kKiB,
       Expect::Written, 0, Content::New, Route::Created, 0, false, true},
      {"one link: replaced", [](const fs::path& d) { return Old(d, "one.txt"); }, Who::Root, kKiB,
       Expect::Written, 0, Content::New, Route::Replaced, 0, false, true},
      {"hard-linked: in place", [](const fs::path& d) { return OldLinked(d, "two.txt"); },
       Who::Root, kKiB, Expect::Written, 0, Content::New, Route::InPlace, 0, false, true},
      {"one link, size limit", [](const fs::path& d) { return Old(d, "limit1.txt"); }, Who::Root,
       1 * kMiB, Expect::WriteError, EFBIG, Content::Old, Route::Untouched, 64 * kKiB, false, true},
      {"hard-linked, size limit reached in OUT",
       [](const fs::path& d) { return OldLinked(d, "limit3.txt"); }, Who::Root, 1 * kMiB,
       Expect::WriteError, EFBIG, Content::NewUpToLimit, Route::InPlace, 64 * kKiB, true, true},
  };
  for (const FaultCase& c : cases) Check(c, dir_);
}

// ---- Routes and what they keep ----

TEST_F(DestinationFileTest, NewFileGetsTheUmaskedMode) {
  for (const mode_t mask : {022, 027, 077}) {
    const mode_t old = umask(mask);
    const std::string name = P("new" + std::to_string(mask));
    EXPECT_EQ(WriteAndCommit(name, "bytes").message, "");
    umask(old);
    EXPECT_EQ(ReadFile(name), "bytes");
    EXPECT_EQ(Stat(name).st_mode & 07777, 0666 & ~mask);
  }
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"new18", "new23", "new63", "stage"}));
}

TEST_F(DestinationFileTest, ExistingFileIsReplacedWithItsModeAndOwner) {
  const std::string name = P("old.txt");
  WriteFile(name, "old content, longer than the new one");
  ASSERT_EQ(chmod(name.c_str(), 0640), 0);
  // Root can hand the file to another owner, whom the replacement must keep.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
  }
  const struct stat old = Stat(name);

  DestinationFile file(name);
  file.Write("new ");
  EXPECT_EQ(ReadFile(name), "old content, longer than the new one");  // untouched until done
  file.Write(std::string("\0bytes", 6));
  file.Commit();

  EXPECT_EQ(ReadFile(name), std::string("new \0bytes", 10));
  const struct stat st = Stat(name);
  EXPECT_NE(st.st_ino, old.st_ino);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, old.st_uid);
  EXPECT_EQ(st.st_gid, old.st_gid);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"old.txt", "stage"}));
}

// Nothing is put in place without Commit: OUT stays as it was, whatever its route, also when it
// is read as an input meanwhile, and nothing of the writer's stays behind.
TEST_F(DestinationFileTest, AbandonedWriteLeavesEverythingAsItWas) {
  WriteFile(P("one.txt"), "keep me");
  WriteFile(P("two.txt"), "keep me too");
  fs::create_hard_link(P("two.txt"), P("two.link"));
  for (const std::string& name : {P("one.txt"), P("two.txt"), P("never.txt")}) {
    SCOPED_TRACE(name);
    const std::string old = fs::exists(name) ? ReadFile(name) : "";
    {
      DestinationFile file(name);
      file.Write("half of it");
      EXPECT_EQ(ReadFile(name), old);
    }  // no Commit
    {
      DestinationFile file(name);
      file.Write("x");
      file.Abort();
    }
    EXPECT_EQ(fs::exists(name), !old.empty());
    EXPECT_EQ(ReadFile(name), old);
  }
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"one.txt", "stage", "two.link", "two.txt"}));
}

// OUT is an input: with the file opened, every input read and converted before Commit, the
// result is the converted input, whichever route OUT takes.
TEST_F(DestinationFileTest, OutputThatIsAlsoTheInput) {
  WriteFile(P("h.txt"), "\xd6\xd0\n");
  fs::create_hard_link(P("h.txt"), P("h2.txt"));
  WriteFile(P("single.txt"), "\xd6\xd0\n");
  for (const std::string& name : {P("h.txt"), P("single.txt")}) {
    SCOPED_TRACE(name);
    DestinationFile file(name);
    std::string converted = ReadFile(name);  // read after OUT was opened
    converted[0] = '\xa4';
    converted[1] = '\xa4';
    file.Write(converted);
    file.Commit();
    EXPECT_EQ(ReadFile(name), "\xa4\xa4\n");
  }
  EXPECT_EQ(ReadFile(P("h2.txt")), "\xa4\xa4\n");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"h.txt", "h2.txt", "single.txt", "stage"}));
}

TEST_F(DestinationFileTest, SymbolicLinksAreFollowedToTheirTarget) {
  fs::create_directory(dir_ / "real");
  WriteFile(dir_ / "real" / "target.txt", "old");
  chmod((dir_ / "real" / "target.txt").c_str(), 0604);
  fs::create_symlink("real/target.txt", dir_ / "link");  // relative to the link's folder
  fs::create_symlink(dir_ / "link", dir_ / "link2");     // a chain
  fs::create_symlink("real/new.txt", dir_ / "dangling");

  EXPECT_EQ(WriteAndCommit(P("link2"), "through two links").message, "");
  EXPECT_EQ(WriteAndCommit(P("dangling"), "made by a dangling link").message, "");

  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link2"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  EXPECT_EQ(ReadFile(dir_ / "real" / "target.txt"), "through two links");
  EXPECT_EQ(Stat(dir_ / "real" / "target.txt").st_mode & 07777, 0604u);
  EXPECT_EQ(ReadFile(dir_ / "real" / "new.txt"), "made by a dangling link");
  EXPECT_EQ(Entries(dir_ / "real"), (std::set<std::string>{"new.txt", "target.txt"}));
}

TEST_F(DestinationFileTest, DevicesAndFifosAreStreamed) {
  EXPECT_EQ(WriteAndCommit("/dev/null", "discarded").message, "");
  EXPECT_TRUE(S_ISCHR(Stat("/dev/null").st_mode));

  const std::string fifo = P("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(WriteAndCommit(fifo, "through the fifo").message, "");
  char buf[64] = {};
  EXPECT_EQ(read(reader, buf, sizeof buf), 16);
  EXPECT_EQ(std::string(buf), "through the fifo");
  close(reader);
  EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));

  // A full device fails on writing, after it was opened.
  const Result full = WriteAndCommit("/dev/full", "no room");
  EXPECT_EQ(full.message, kStreamWriteError);
  EXPECT_EQ(full.explained, "Stream write error: No space left on device");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"fifo", "stage"}));
}

TEST_F(DestinationFileTest, NamesThatCannotBeCreated) {
  fs::create_directory(dir_ / "folder");
  WriteFile(dir_ / "plain", "x");
  fs::create_symlink("folder", dir_ / "to-folder");
  fs::create_symlink("loop", dir_ / "loop");
  fs::create_symlink("missing/new.txt", dir_ / "to-missing");
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {
      {"", "No such file or directory"},
      {P("missing/out.txt"), "No such file or directory"},
      {P("folder"), "Is a directory"},
      {P("folder/"), "Is a directory"},
      {P("plain/x"), "Not a directory"},
      {P("to-folder"), "Is a directory"},
      {P("loop"), "Too many levels of symbolic links"},
      {P("to-missing"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    const Result r = WriteAndCommit(c.name, "bytes");
    EXPECT_EQ(r.message, CannotCreateFile(c.name)) << c.name;
    EXPECT_EQ(r.explained, CannotCreateFile(c.name) + ": " + c.reason) << c.name;
  }
  EXPECT_EQ(Entries(dir_),
            (std::set<std::string>{"folder", "loop", "plain", "stage", "to-folder", "to-missing"}));
  EXPECT_EQ(ReadFile(dir_ / "plain"), "x");
}

// What is at the destination's place when the new content is complete is checked again: a
// folder (or anything but a regular file) that took the file's place meanwhile stays.
TEST_F(DestinationFileTest, NeverRenamesOverWhatIsNoLongerARegularFile) {
  const std::string name = P("swapped");
  WriteFile(name, "old");
  DestinationFile file(name);
  file.Write("new");
  fs::remove(name);
  fs::create_directory(name);
  try {
    file.Commit();
    ADD_FAILURE() << "no failure";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.what(), kStreamWriteError);
    EXPECT_EQ(e.Error(), EISDIR);
  }
  EXPECT_TRUE(fs::is_directory(name));
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"stage", "swapped"}));
}

// ---- A kill in the middle of a 200 MB write ----

// After SIGKILL, OUT holds its old content or all of the new one; where it was being written in
// place, the staged copy is left under its own name with all of the new content.
TEST_F(DestinationFileTest, KillDuringALargeWrite) {
  // On a tmpfs where possible, so that flushing costs nothing.
  const SmallFileSystem memory(dir_ / "mem", "tmpfs", "size=700m,mode=0755");
  const fs::path folder = memory.Mounted() ? dir_ / "mem" : dir_;
  if (!memory.Mounted())
    std::printf("note: no tmpfs (%s), writing to disk\n", memory.Why().c_str());
  const fs::path stage = folder / "stage";
  fs::create_directories(stage);
  setenv("TMPDIR", stage.c_str(), 1);

  constexpr std::size_t kBlock = 1 << 20;
  constexpr int kBlocks = 200;
  const std::string block = NewContent(kBlock);
  std::string whole;
  for (int i = 0; i < kBlocks; ++i) whole += block;
  enum class When { Writing, WritingOutInPlace };
  const struct {
    const char* name;
    bool hardLinked;
    When when;
  } cases[] = {
      {"one link, while writing", false, When::Writing},
      {"hard-linked, while staging", true, When::Writing},
      {"hard-linked, while writing OUT in place", true, When::WritingOutInPlace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = folder / "big.txt";
    WriteFile(out, kOld);
    if (c.hardLinked) fs::create_hard_link(out, folder / "big.link");
    const std::set<std::string> before = Entries(folder);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_MODIFY), 0);
    int halfway[2];
    int never[2];
    ASSERT_EQ(pipe(halfway), 0);
    ASSERT_EQ(pipe(never), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      DestinationFile file(out.string());
      for (int i = 0; i < kBlocks; ++i) {
        if (i == kBlocks / 2 && c.when == When::Writing) {
          char x = 'x';
          if (write(halfway[1], &x, 1) != 1) _exit(1);
          if (read(never[0], &x, 1) >= 0) _exit(1);  // waits for the kill
        }
        file.Write(block);
      }
      file.Commit();
      _exit(0);
    }
    if (c.when == When::Writing) {
      char x;
      ASSERT_EQ(read(halfway[0], &x, 1), 1);
    } else {
      // Kill once OUT has seen the reservation and a write or two, or the child is done.
      const int child = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
      int events = 0;
      pollfd p[2] = {{watch, POLLIN, 0}, {child, POLLIN, 0}};
      while (events < 3 && poll(p, child >= 0 ? 2 : 1, 10000) > 0 && p[1].revents == 0) {
        alignas(inotify_event) char buf[4096];
        const ssize_t k = read(watch, buf, sizeof buf);
        for (ssize_t at = 0; at < k; ++events)
          at += static_cast<ssize_t>(sizeof(inotify_event) +
                                     reinterpret_cast<inotify_event*>(buf + at)->len);
      }
      EXPECT_GE(events, 1) << "OUT was never written";
      if (child >= 0) close(child);
    }
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    for (int fd : {watch, halfway[0], halfway[1], never[0], never[1]}) close(fd);

    const std::string now = ReadFile(out);
    std::set<std::string> left = Entries(folder);
    std::string kept;  // beside OUT: its folder may be written
    for (const std::string& e : Entries(folder))
      if (e.find(".gbbig-new") != std::string::npos) kept = (folder / e).string();
    if (c.when == When::Writing) {
      EXPECT_TRUE(now == kOld) << "OUT lost its old content";
      EXPECT_EQ(left, before) << "something was left behind";
    } else if (now == kOld || now == whole) {
      // Killed before OUT was touched or after it was done: the copy may stay, named.
      std::printf("note: the kill came %s OUT was written\n", now == kOld ? "before" : "after");
      if (!kept.empty()) {
        EXPECT_TRUE(ReadFile(kept) == whole);
      }
    } else {
      ASSERT_FALSE(kept.empty()) << "OUT is incomplete and no copy was kept";
      EXPECT_TRUE(ReadFile(kept) == whole) << "the kept copy is incomplete";
      EXPECT_NE(fs::path(kept).filename().string().find("big.txt."), std::string::npos) << kept;
      left.erase(fs::path(kept).lexically_relative(folder));
      EXPECT_EQ(left, before) << "something else was left behind";
    }
    fs::remove(out);
    fs::remove(folder / "big.link");
    if (!kept.empty()) fs::remove(kept);
  }
  setenv("TMPDIR", stage_.c_str(), 1);
}

}  // namespace
}  // namespace gbbig
