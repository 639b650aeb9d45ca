#include "host/host_path.h"

namespace calshift {
namespace {

// Appends the components of `path` to `components`, acting on "." and "..".
void PushComponents(std::string_view path,
                    std::vector<std::string_view>* components) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    if (component == "..") {
      if (!components->empty()) components->pop_back();
    } else if (!component.empty() && component != ".") {
      components->push_back(component);
    }
    start = end + 1;
  }
}

// Whether `path` ends in a separator, or in "." after one: it then names
// a directory, whatever its last component is.
bool EndsAsDirectory(std::string_view path) {
  return path.ends_with('/') || path == "." || path.ends_with("/.");
}

}  // namespace

std::string NormalisePath(std::string_view working_directory,
                          std::string_view path) {
  std::vector<std::string_view> components;
  if (path.empty() || path.front() != '/') {
    PushComponents(working_directory, &components);
  }
  PushComponents(path, &components);

  if (components.empty()) return "/";
  std::string result;
  for (std::string_view component : components) {
    result += '/';
    result += component;
  }
  // Kept for the host, so that "a.ics/" reaches no file named a.ics.
  if (EndsAsDirectory(path)) result += '/';
  return result;
}

std::vector<std::string_view> PathComponents(std::string_view path) {
  std::vector<std::string_view> components;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

PathSplit SplitLastComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}


std::optional<std::string> PickCaseMatch(std::string_view typed,
                                         const std::vector<std::string>& entries) {
  const std::string* best = nullptr;
  for (const std::string& entry : entries) {
    if (entry == typed) return entry;
    if (EqualIgnoringAsciiCase(entry, typed) && (best == nullptr || entry < *best)) {
      best = &entry;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // Greedy matching that, on a mismatch, lets the last '*' swallow one more
  // byte; earlier stars never need to be revisited, so this stays linear in
  // the common case and never recurses.
  size_t p = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;
  size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || ToUpperAscii(pattern[p]) == ToUpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace calshift
