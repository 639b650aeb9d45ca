// The directory an end-to-end run works in, and its files: a fresh
// temporary directory, and every entry below it made or read as a tree,
// so that a test can state the files before a run and all of them after.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

// A fresh temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Entries below a directory with their content; a name ending in '/' is a
// directory (its content ""), a content LINK_MARK + target a symbolic link.
using Tree = std::map<std::string, std::string>;
inline const std::string LINK_MARK = "-> ";
// Every entry below `dir` with its content; links are not followed.
Tree TreeOf(const std::string& dir);
// Makes each entry; a directory is one that anyone may write.
void MakeTree(const std::string& dir, const Tree& entries);
// Every entry below `dir`, as a path relative to it, directories with a
// trailing '/', in byte order. Symbolic links are listed, not followed.
std::vector<std::string> ListTree(const std::string& dir);

// The arguments with "{DIR}" standing for `dir` as an absolute name on
// drive C: with backslashes (C:\tmp\...), "{DIR/}" for the same with
// slashes (C:/tmp/...).
std::vector<std::string> Expand(std::vector<std::string> args, const std::string& dir);

}  // namespace e2e
