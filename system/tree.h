// The folders that a walk met, each kept as its name in its parent folder and its identity
// (device and inode), so that it is opened again later entry by entry from the folder named at
// the start, with no symbolic link followed and each step checked to be the folder listed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "system/file_at.h"

namespace gbbig {

struct ListedFolder {
  int parent;        // index of the folder it is in; -1 for a folder named at the start
  std::string name;  // its name there; for a folder named at the start, its path as named
  dev_t dev;
  ino_t ino;
};

class FolderTree {
 public:
  // A folder named at the start (opened by its path, links followed as the name asks).
  int AddRoot(std::string path, const struct stat& st) { return Add(-1, std::move(path), st); }
  // A folder met as the entry name of the folder parent.
  int Add(int parent, std::string name, const struct stat& st);
  const ListedFolder& operator[](int index) const { return folders_[static_cast<size_t>(index)]; }

  // Opens the folder again; -1 with errno on failure: ESTALE when a folder on the way is no
  // longer the one listed, ELOOP when a symbolic link took the place of one.
  int Open(int index) const;

 private:
  std::vector<ListedFolder> folders_;
};

// Opens folders of one tree again, keeping the last one open for the files that follow in it
// (files of one folder come one after another in a walk).  For one thread.
class FolderCursor {
 public:
  explicit FolderCursor(const FolderTree& tree) : tree_(tree) {}
  // The folder's descriptor, owned by the cursor and valid until the next call; -1 with errno
  // as FolderTree::Open.
  int Open(int index);

 private:
  const FolderTree& tree_;
  int index_ = -1;
  OwnedFd fd_;
};

// The names in an open folder, "." and ".." left out, in the order the folder gives them;
// false with errno when it cannot be read.  The descriptor stays open and usable.
bool ReadEntries(int folder, std::vector<std::string>& names);

}  // namespace gbbig
