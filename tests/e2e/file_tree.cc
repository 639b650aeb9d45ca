/*
 * Gives each test a scratch directory and moves whole folders between disk and memory. ListTree()
 * marks folders with a trailing slash; TreeOf() builds on its names to record contents, and
 * MakeTree() reads the same notation to create entries. Files are read and written in binary mode,
 * so CR, LF and NUL survive unchanged.
 */
#include "tests/e2e/file_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

TempDir::TempDir() {
  // Always under /tmp: the program accepts full names of at most 129 bytes,
  // so the tests must not depend on how long TMPDIR happens to be.
  std::string pattern = "/tmp/calshift-e2e-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and it creates the directory
  // for its owner alone.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
  // Unprivileged runs must be able to work here too.
  chmod(path_.c_str(), 0777);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only entries made by a test must not stop the clean-up.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, just like an empty file; Exists() tells the
// two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

Tree TreeOf(const std::string& dir) {
  Tree tree;
  for (const std::string& entry : ListTree(dir)) {
    const std::string path = dir + "/" + entry;
    if (entry.back() == '/') {
      // Links are tested before files, because ReadFile() would follow them.
      tree[entry] = "";
    } else if (std::filesystem::is_symlink(path)) {
      tree[entry] = LINK_MARK + std::filesystem::read_symlink(path).string();
    } else {
      tree[entry] = ReadFile(path);
    }
  }
  return tree;
}

// Parents of plain files and links are not created here, so a folder's entry must come before the
// entries inside it.
void MakeTree(const std::string& dir, const Tree& entries) {
  for (const auto& [name, content] : entries) {
    const std::string path = dir + "/" + name;
    if (name.back() == '/') {
      std::filesystem::create_directories(path);
      // The mode given at creation is cut by the umask, hence the explicit chmod.
      chmod(path.c_str(), 0777);
    } else if (content.starts_with(LINK_MARK)) {
      std::filesystem::create_symlink(content.substr(LINK_MARK.size()), path);
    } else {
      WriteFile(path, content);
    }
  }
}

// For /tmp/a, {DIR} becomes C:\tmp\a and {DIR/} becomes C:/tmp/a. The first occurrence of each in
// an argument is replaced, and `dir` must exist for canonical() to succeed.
std::vector<std::string> Expand(std::vector<std::string> args, const std::string& dir) {
  const std::string slashes = "C:" + std::filesystem::canonical(dir).string();
  std::string backslashes = slashes;
  for (char& c : backslashes) {
    if (c == '/') c = '\\';
  }
  for (std::string& arg : args) {
    if (size_t at = arg.find("{DIR}"); at != std::string::npos) arg.replace(at, 5, backslashes);
    if (size_t at = arg.find("{DIR/}"); at != std::string::npos) arg.replace(at, 6, slashes);
  }
  return args;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> ListTree(const std::string& dir) {
  std::vector<std::string> entries;
  std::error_code ignored;
  for (auto& entry : std::filesystem::recursive_directory_iterator(dir, ignored)) {
    std::string name = entry.path().lexically_relative(dir).string();
    // is_directory follows links, so a link to a folder is excluded to keep it without a slash.
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) name += '/';
    entries.push_back(name);
  }
  // Directory iteration has no fixed order; sorting makes the lists comparable.
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace e2e
