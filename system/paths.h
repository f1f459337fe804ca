// Names of files taken apart and put together as text, without asking the file system.
#pragma once

#include <string>

namespace gbbig {

// The folder part of a path with its final slash ("" for a bare name): "a/b" gives "a/".
std::string FolderOf(const std::string& path);
// The last name of a path, after its last slash ("" when it ends in one): "a/b" gives "b".
std::string BaseName(const std::string& path);
// A folder part as the system's calls take it: "." for "".
std::string FolderForCalls(const std::string& folder);
// name below folder, with one slash between them ("" folder: name alone).
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace gbbig
