// Runs the built calshift binary the way a user does: in a directory of
// its own, with chosen arguments and standard input, and collects what it
// printed and its exit status.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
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

struct RunOptions {
  std::optional<std::string> stdin_bytes;  // none: /dev/null
  std::map<std::string, std::string> env;  // added to a minimal environment
  std::optional<uid_t> as_user;            // switch to this user first (needs root)
  std::optional<long> file_size_limit;     // RLIMIT_FSIZE in bytes
  std::optional<std::string> cwd;          // default: the directory given
  // A file opened (before any user switch) as standard input; it takes the
  // place of stdin_bytes. The run exits with 123 when it cannot be opened.
  std::optional<std::string> stdin_file;
  // When set, standard input is a pipe that this function feeds while the
  // program runs: it gets the child's pid and the pipe's writing end
  // (closed by the harness afterwards). Replaces stdin_bytes.
  std::function<void(pid_t child, int stdin_fd)> interact;
  // Removes the (empty) working directory after entering it, so that the
  // program runs in a directory that no longer exists.
  bool remove_working_directory = false;
};

struct RunResult {
  std::string out;  // standard output, byte for byte
  int status = -1;  // exit status, or 128 + signal
};

RunResult RunCalshift(const std::string& dir, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The user that unprivileged runs use when the tests run as root.
constexpr uid_t NOBODY = 65534;
bool RunningAsRoot();

void WriteFile(const std::string& path, const std::string& bytes);

// Entries below a directory with their content; a name ending in '/' is a
// directory.
using Tree = std::map<std::string, std::string>;
// Every entry below `dir` with its content (directories with "").
Tree TreeOf(const std::string& dir);
// Makes each entry; a directory is one that anyone may write.
void MakeTree(const std::string& dir, const Tree& entries);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Every entry below `dir`, as a path relative to it, directories with a
// trailing '/', in byte order. Symbolic links are listed, not followed.
std::vector<std::string> ListTree(const std::string& dir);

// The three banner lines as the program prints them, CR LF each.
std::string Banner();
// A line and its CR LF.
std::string Line(const std::string& text);
// Replaces the nine address bytes after each " an Adresse " with
// "XXXX:XXXX", failing the current test when they are not of the form
// four hex digits, colon, four hex digits.
std::string MaskAddresses(const std::string& out);
// The location part of a report with a masked address.
std::string Location();
// Input lines joined with CR LF after each.
std::string CrLf(const std::vector<std::string>& lines);

}  // namespace e2e
