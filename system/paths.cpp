/*
 * Splits and joins paths as text, without asking the file system.
 */
#include "system/paths.h"

namespace gbbig {

// Keeps the slash, so FolderOf plus BaseName gives the path back: "a/b" is "a/" and "b", "/x" is
// "/" and "x".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderForCalls(const std::string& folder) { return folder.empty() ? "." : folder; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace gbbig
