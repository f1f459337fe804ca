/*
 * Reopens a recorded folder by recursing through its parent indexes up to a root, then opening
 * downwards and comparing device and inode at each level. A cursor keeps the last descriptor, so
 * repeated requests for one index skip that walk. Listing reads through a second descriptor,
 * leaving the caller's read position alone.
 */
#include "system/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace gbbig {

int FolderTree::Add(int parent, std::string name, const struct stat& st) {
  folders_.push_back({parent, std::move(name), st.st_dev, st.st_ino});
  return static_cast<int>(folders_.size()) - 1;
}

int FolderTree::Open(int index) const {
  const ListedFolder& f = (*this)[index];
  OwnedFd fd;
  if (f.parent < 0) {
    for (;;) {
      fd.Reset(open(f.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (fd.IsOpen() || errno != EINTR) break;
    }
  } else {
    // With root 0, folder 1 in 0 and folder 2 in 1, Open(2) opens and checks 0, then 1, then 2.
    const OwnedFd parent(Open(f.parent));
    if (!parent.IsOpen()) return -1;
    fd.Reset(OpenFolderAt(parent.Get(), f.name));
  }
  if (!fd.IsOpen()) return -1;
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return -1;
  if (st.st_dev != f.dev || st.st_ino != f.ino) {
    errno = ESTALE;
    return -1;
  }
  return fd.Release();
}

int FolderCursor::Open(int index) {
  if (index != index_ || !fd_.IsOpen()) {
    // Forgotten first, so a failed open leaves no index paired with a missing descriptor.
    index_ = -1;
    fd_.Reset(tree_.Open(index));
    if (!fd_.IsOpen()) return -1;
    index_ = index;
  }
  return fd_.Get();
}

bool ReadEntries(int folder, std::vector<std::string>& names) {
  // fdopendir takes the descriptor it is given: a copy of ours, read from its start.
  const int copy = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    const int error = errno;
    close(copy);
    errno = error;
    return false;
  }
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on error; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    const dirent* e = readdir(dir);
    if (e == nullptr) {
      error = errno;
      break;
    }
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // closedir may change errno. On failure, names read so far stay in the vector.
  errno = error;
  return error == 0;
}

}  // namespace gbbig
