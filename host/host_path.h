// Lexical handling of host paths for PosixHost: no system calls.
//
// A host path here is a POSIX path with '/' separators. These helpers turn
// a typed name into an absolute path, compare names the way the program
// does (only the letters a to z and A to Z fold), and pick the entry of a
// directory that a typed component stands for. Asking the file system what
// exists is PosixHost's part.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"

namespace calshift {

// The absolute path that `path` names: from the root when it begins with
// '/', else from `working_directory` (absolute). Empty components and "."
// are dropped, ".." removes the component before it and stays at the root
// when there is none. A path that ends in '/' or "/." keeps one trailing
// '/', so that the host still sees it name a directory; no other result
// has one. The root itself is "/".
std::string NormalisePath(std::string_view working_directory,
                          std::string_view path);

// The components of an absolute path, in order ("/" has none).
std::vector<std::string_view> PathComponents(std::string_view path);

// A path cut before its last component. The directory part keeps the path
// up to the last '/' ("/" when that is the only one, "" when there is none);
// the last part is everything after it, possibly empty.
struct PathSplit {
  std::string_view directory;
  std::string_view last;
};
PathSplit SplitLastComponent(std::string_view path);

// The entry among `entries` that the typed component stands for: `typed`
// itself when present, otherwise the first in byte order of those equal to
// it ignoring case; nullopt when no entry is.
std::optional<std::string> PickCaseMatch(std::string_view typed,
                                         const std::vector<std::string>& entries);

// Whether `name` matches `pattern`: '*' matches any run of bytes (also none),
// '?' exactly one byte, and letters match in either case. Dots have no
// other part to play: a dot matches only a dot.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace calshift
