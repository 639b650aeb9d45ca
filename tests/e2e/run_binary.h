// Runs the built calshift binary the way a user does: in a directory of
// its own, with chosen arguments and standard input, and collects what it
// printed and its exit status. The directory and its files are made and
// read with file_tree.h; what the program should print is in
// expected_output.h.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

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
  // Standard input for stdin_bytes or interact is a socket (one end of a
  // connected pair) instead of a pipe.
  bool stdin_socket = false;
  // Removes the (empty) working directory after entering it, so that the
  // program runs in a directory that no longer exists.
  bool remove_working_directory = false;
  // Standard streams (0, 1, 2) closed when the program starts.
  std::vector<int> closed_streams;
  // Signals the program inherits as ignored.
  std::vector<int> ignored_signals;
  std::optional<long> address_space_limit;  // RLIMIT_AS in bytes
  // Called with the child's pid while it runs, beside any other option
  // (on a thread of its own). The child is reaped only after it returns,
  // so the pid stays the child's (see HasEnded).
  std::function<void(pid_t child)> during_run;
  // Standard output is a pipe of one page that nobody reads while the
  // program runs; what it holds is collected once the program has ended.
  bool unread_output = false;
};

struct RunResult {
  std::string out;  // standard output, byte for byte
  int status = -1;  // exit status, or 128 + signal
  double seconds = 0;  // from the start to the end of the program
  // From during_run's return to the end of the program.
  double seconds_after_during_run = 0;
};

RunResult RunCalshift(const std::string& dir, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// Whether the child of a RunCalshift, asked from its during_run, has
// ended; it is not reaped before during_run returns.
bool HasEnded(pid_t child);

// The user that unprivileged runs use when the tests run as root.
constexpr uid_t NOBODY = 65534;
bool RunningAsRoot();

}  // namespace e2e
