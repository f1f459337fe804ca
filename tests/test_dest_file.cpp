// The destination file writer: replacement where it is safe, writing in place elsewhere, and
// what a failure leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "conversion/dest_file.h"
#include "conversion/errors.h"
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
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The message of the failure that writing the file gives, or "" when it is written.
std::string WriteMessage(const std::string& name, const std::string& bytes) {
  try {
    WriteWholeFile(name, bytes);
    return "";
  } catch (const PlatformError& e) {
    return e.what();
  }
}

class DestinationFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gbbig-dest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);  // reachable for the unprivileged child
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(DestinationFileTest, NewFileGetsTheUmaskedMode) {
  for (const mode_t mask : {022, 027, 077}) {
    const mode_t old = umask(mask);
    const std::string name = P("new" + std::to_string(mask));
    EXPECT_EQ(WriteMessage(name, "bytes"), "");
    umask(old);
    EXPECT_EQ(ReadFile(name), "bytes");
    EXPECT_EQ(Stat(name).st_mode & 07777, 0666 & ~mask);
  }
  EXPECT_EQ(Entries(dir_).size(), 3u);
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
  EXPECT_EQ(Entries(dir_).size(), 2u);  // the fresh file beside it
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
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"old.txt"});
}

TEST_F(DestinationFileTest, AbandonedWriteLeavesEverythingAsItWas) {
  const std::string name = P("keep.txt");
  WriteFile(name, "keep me");
  {
    DestinationFile file(name);
    file.Write("half of it");
  }  // no Commit
  {
    DestinationFile file(P("never.txt"));
    file.Write("x");
    file.Abort();
  }
  EXPECT_EQ(ReadFile(name), "keep me");
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"keep.txt"});
}

TEST_F(DestinationFileTest, SymbolicLinksAreFollowedToTheirTarget) {
  fs::create_directory(dir_ / "real");
  WriteFile(dir_ / "real" / "target.txt", "old");
  chmod((dir_ / "real" / "target.txt").c_str(), 0604);
  fs::create_symlink("real/target.txt", dir_ / "link");  // relative to the link's folder
  fs::create_symlink(dir_ / "link", dir_ / "link2");     // a chain
  fs::create_symlink("real/new.txt", dir_ / "dangling");

  EXPECT_EQ(WriteMessage(P("link2"), "through two links"), "");
  EXPECT_EQ(WriteMessage(P("dangling"), "made by a dangling link"), "");

  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link2"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  EXPECT_EQ(ReadFile(dir_ / "real" / "target.txt"), "through two links");
  EXPECT_EQ(Stat(dir_ / "real" / "target.txt").st_mode & 07777, 0604u);
  EXPECT_EQ(ReadFile(dir_ / "real" / "new.txt"), "made by a dangling link");
  EXPECT_EQ(Entries(dir_ / "real"), (std::set<std::string>{"new.txt", "target.txt"}));
}

TEST_F(DestinationFileTest, HardLinkedFileIsWrittenInPlace) {
  const std::string name = P("a.txt");
  WriteFile(name, "shared old content");
  fs::create_hard_link(name, dir_ / "b.txt");
  const ino_t before = Stat(name).st_ino;
  DestinationFile file(name);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"a.txt", "b.txt"}));  // no fresh file
  file.Write("new");
  file.Commit();
  EXPECT_EQ(Stat(name).st_ino, before);
  EXPECT_EQ(ReadFile(dir_ / "b.txt"), "new");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST_F(DestinationFileTest, DevicesAndFifosAreWrittenInPlace) {
  {
    DestinationFile null("/dev/null");
    null.Write("discarded");
    null.Commit();
  }
  EXPECT_TRUE(S_ISCHR(Stat("/dev/null").st_mode));

  const std::string fifo = P("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(WriteMessage(fifo, "through the fifo"), "");
  char buf[64] = {};
  EXPECT_EQ(read(reader, buf, sizeof buf), 16);
  EXPECT_EQ(std::string(buf), "through the fifo");
  close(reader);
  EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));

  // A full device fails on writing, after it was opened.
  EXPECT_EQ(WriteMessage("/dev/full", "no room"), kStreamWriteError);
}

TEST_F(DestinationFileTest, NamesThatCannotBeCreated) {
  fs::create_directory(dir_ / "folder");
  WriteFile(dir_ / "plain", "x");
  fs::create_symlink("folder", dir_ / "to-folder");
  fs::create_symlink("loop", dir_ / "loop");
  fs::create_symlink("missing/new.txt", dir_ / "to-missing");
  for (const std::string& name : {std::string(), P("missing/out.txt"), P("folder"), P("folder/"),
                                  P("plain/x"), P("to-folder"), P("loop"), P("to-missing")}) {
    EXPECT_EQ(WriteMessage(name, "bytes"), CannotCreateFile(name)) << name;
  }
  EXPECT_EQ(Entries(dir_),
            (std::set<std::string>{"folder", "loop", "plain", "to-folder", "to-missing"}));
  EXPECT_TRUE(Entries(dir_ / "folder").empty());
  EXPECT_EQ(ReadFile(dir_ / "plain"), "x");
}

// What is at the destination's place when the new content is complete is checked again: a
// folder (or anything but a regular file) that took the file's place meanwhile stays.
TEST_F(DestinationFileTest, NeverRenamesOverWhatIsNoLongerARegularFile) {
  const std::string name = P("swapped");
  WriteFile(name, "old");
  DestinationFile file(name);
  ASSERT_EQ(Entries(dir_).size(), 2u);  // the fresh file beside it
  file.Write("new");
  fs::remove(name);
  fs::create_directory(name);
  try {
    file.Commit();
    ADD_FAILURE() << "no failure";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.what(), kStreamWriteError);
  }
  EXPECT_TRUE(fs::is_directory(name));
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"swapped"});
}

// A file-size limit makes the disk "full" for real: the write fails after the file exists.
TEST_F(DestinationFileTest, FailedWriteKeepsTheOldFileByteForByte) {
  const std::string name = P("old.bin");
  std::string old;
  for (int i = 0; i < 300; ++i) old += "old line " + std::to_string(i) + "\r\n";
  WriteFile(name, old);
  ASSERT_EQ(chmod(name.c_str(), 0620), 0);
  const std::string big(1 << 20, 'n');
  // 0 when writing `big` to `to` in a child with a 64 KiB file-size limit fails as it should.
  const auto writeToFullDisk = [&](const std::string& to) {
    return InChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{64 * 1024, 64 * 1024};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
      return WriteMessage(to, big) == kStreamWriteError ? 0 : 1;
    });
  };
  // Directly, and through a symbolic link in another folder.
  fs::create_directory(dir_ / "links");
  fs::create_symlink("../old.bin", dir_ / "links" / "link");
  for (const std::string& to : {name, P("links/link")}) {
    EXPECT_EQ(writeToFullDisk(to), 0) << to << ": the child did not see \"Stream write error\"";
    EXPECT_EQ(ReadFile(name), old);
    EXPECT_EQ(Stat(name).st_mode & 07777, 0620u);
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"links", "old.bin"}));
    EXPECT_EQ(Entries(dir_ / "links"), std::set<std::string>{"link"});
  }

  // In place (a second hard link) the failure is the same and the file holds what was written.
  fs::create_hard_link(name, dir_ / "other.bin");
  const int inPlace = writeToFullDisk(name);
  EXPECT_EQ(inPlace, 0);
  EXPECT_EQ(ReadFile(name), big.substr(0, 64 * 1024));
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"links", "old.bin", "other.bin"}));
}

// Rights are checked by a child that gives up root, since root may write anything.
TEST_F(DestinationFileTest, NoRightToWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to the user nobody";
  // A world-writable folder holding files that nobody may not write (root's, and nobody's own
  // read-only one): they must not be replaced by a rename, which the folder would allow.
  fs::create_directory(dir_ / "open");
  chmod((dir_ / "open").c_str(), 0777);
  WriteFile(dir_ / "open" / "root.txt", "root's");
  chmod((dir_ / "open" / "root.txt").c_str(), 0644);
  WriteFile(dir_ / "open" / "readonly.txt", "read-only");
  chmod((dir_ / "open" / "readonly.txt").c_str(), 0444);
  ASSERT_EQ(chown((dir_ / "open" / "readonly.txt").c_str(), kNobody, kNobody), 0);
  // A folder that nobody may not write, with a file that everybody may write.
  fs::create_directory(dir_ / "closed");
  WriteFile(dir_ / "closed" / "shared.txt", "old shared content");
  chmod((dir_ / "closed" / "shared.txt").c_str(), 0666);
  const ino_t sharedIno = Stat(dir_ / "closed" / "shared.txt").st_ino;

  const std::string rootFile = P("open/root.txt");
  const std::string readOnly = P("open/readonly.txt");
  const std::string newFile = P("closed/new.txt");
  const std::string shared = P("closed/shared.txt");
  const int status = InChild([&] {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 10;
    if (WriteMessage(rootFile, "x") != CannotCreateFile(rootFile)) return 1;
    if (WriteMessage(readOnly, "x") != CannotCreateFile(readOnly)) return 4;
    if (WriteMessage(newFile, "x") != CannotCreateFile(newFile)) return 2;
    DestinationFile file(shared);  // in place (the same inode), since the folder is closed
    file.Write("new");
    file.Commit();
    return 0;
  });
  ASSERT_NE(status, 10) << "could not become nobody";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(rootFile), "root's");
  EXPECT_EQ(ReadFile(readOnly), "read-only");
  EXPECT_EQ(Entries(dir_ / "open"), (std::set<std::string>{"readonly.txt", "root.txt"}));
  EXPECT_EQ(ReadFile(shared), "new");
  EXPECT_EQ(Stat(shared).st_ino, sharedIno);
  EXPECT_EQ(Entries(dir_ / "closed"), std::set<std::string>{"shared.txt"});
}

}  // namespace
}  // namespace gbbig
