// Many files in one run: each converted in place or into a folder through the destination
// writer, several side by side, with folders walked for their regular files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/report.h"
#include "cli/stream_convert.h"
#include "conversion/detect.h"
#include "system/tree.h"

namespace gbbig::cli {

// A file that a run takes, by the name it is shown with and the name it gets below an output
// folder (its own name, or for a file found in a walked folder that folder's name and the path
// below it).  A file named on the command line is opened by its name (folder -1), a file found
// in a walk as the entry of its folder, opened again entry by entry without following links.
struct FileToDo {
  std::string name;
  std::string relative;
  int folder = -1;    // in Listing::folders
  std::string entry;  // its name in that folder
  struct stat st {};  // what the listing found (its device and inode are checked on opening)
};

struct Listing {
  std::vector<FileToDo> files;
  FolderTree folders;  // every folder walked
  bool complete = true;       // every name was found and every folder read
  std::size_t unlisted = 0;   // names, folders and entries that could not be listed (told)
  std::size_t skipped = 0;    // entries left out with a note: links, other kinds, the output folder
};

// The files that names stand for, in order.  A folder is walked (walk true) for its regular
// files at every depth, each folder's entries in sorted order, every entry looked up in its
// folder's descriptor; symbolic links met in the walk are not followed and, like other kinds of
// file, are skipped with a note.  A folder given without walk, a name that is missing, a file
// that is not regular and a folder that cannot be read are reported and make the listing
// incomplete.  A named symbolic link is followed.  The folder skip (by device and inode) is
// left out of the walk, with a note.
struct FolderId {
  dev_t dev;
  ino_t ino;
};
Listing ListFiles(const std::vector<std::string>& names, bool walk, std::optional<FolderId> skip,
                  Report& report);

// A listed file opened again for reading.
struct OpenedListed {
  OwnedFd fd;            // not open when it could not be opened or is not the file listed
  int folder = -1;       // a walked file's folder, open in the cursor; -1 for a named file
  bool changed = false;  // it is no longer the file listed
};

// Opens the file as listed for reading: a file found in a walk as the entry of its folder,
// opened again through folders (the listing's, for one thread) with no link followed, a named
// file by its name, never waiting at a FIFO put in its place.  What is opened must be the file
// listed (device and inode); when it is not, it is told as changed since it was listed and
// changed is set, and when it cannot be opened, that is told.
OpenedListed OpenListed(const FileToDo& f, FolderCursor& folders, Report& report);

// Reads an open file to its end and names its code; the errno of a failed read, else 0.
int IdentifyOpened(int fd, CodeAnswer& answer);

struct BatchOptions {
  // Its threads: the threads of the run, which the workers and the chunked pipeline that a
  // large file takes share (together never more).
  StreamOptions stream;
  std::optional<std::string> outDir;  // none: each file is converted in place
  bool walk = false;                  // folders are walked
  bool onlyDetected = false;          // only files detected in the source code
  unsigned workers = 1;               // files converted side by side (at most stream.threads)
};

// Converts the files that names stand for, each a unit of its own: a file that fails is
// reported (its message names it) and left as it was, the others go on.  Each file is converted
// from the descriptor opened for it, which must be the file listed (else it is skipped with a
// note), and written through the destination writer relative to its folder's descriptor (in
// place: the file's own folder, with the destination checked to be the file read; into a
// folder: the output folder's, each folder below it made and opened by mkdirat and openat with
// no link followed).  A file made in the output folder gets the input's permission bits less
// the umask, as cp gives them.  SIGINT, SIGTERM,
// SIGHUP and SIGQUIT (unless ignored at start) stop the run: the file in hand is left as it was,
// the ones done stay done, a summary tells how far it got, and the program then ends by the
// signal.  Returns 0 when every file was converted or skipped as asked, else 1 (also when
// something was named but nothing converted, every file skipped or failed; the tally counts
// the names and folders that could not be listed as failed).
int ConvertFiles(const std::vector<std::string>& names, const BatchOptions& options,
                 Report& report);

}  // namespace gbbig::cli
