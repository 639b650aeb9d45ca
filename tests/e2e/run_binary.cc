#include "tests/e2e/run_binary.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/e2e/exec_vector.h"
#include "tests/e2e/file_tree.h"

namespace e2e {

bool RunningAsRoot() { return geteuid() == 0; }

bool HasEnded(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == child;
}

namespace {

// Another user may not be able to reach the build tree (a checkout below a
// folder that only its owner can enter), so runs as another user start a
// copy of the binary that every user can reach, made once per process.
std::string BinaryFor(const RunOptions& options) {
  if (!options.as_user) return CALSHIFT_BINARY;
  // Declared before the copy's path, so the directory outlives it and is destroyed when the
  // process exits.
  static const TempDir copies;
  static const std::string copy = [] {
    const std::string path = copies / "calshift";
    std::filesystem::copy_file(CALSHIFT_BINARY, path);
    chmod(path.c_str(), 0755);
    return path;
  }();
  return copy;
}

}  // namespace

RunResult RunCalshift(const std::string& dir, const std::vector<std::string>& args,
                      const RunOptions& options) {
  int out_pipe[2];
  int in_pipe[2];
  const bool in_made =
      options.stdin_socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, in_pipe) == 0 : pipe(in_pipe) == 0;
  if (pipe(out_pipe) != 0 || !in_made) throw std::runtime_error("pipe failed");
  // A pipe nobody reads is full after a page.
  if (options.unread_output) fcntl(out_pipe[1], F_SETPIPE_SZ, 4096);

  std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin", "LANG=C", "TERM=dumb"};
  for (const auto& [name, value] : options.env) env_strings.push_back(name + "=" + value);
  // A sanitizer build's options reach the program too (where it writes
  // its reports).
  for (const char* variable : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = getenv(variable)) env_strings.push_back(std::string(variable) + "=" + value);
  }
  ExecVector envp(std::move(env_strings));
  const std::string binary = BinaryFor(options);
  ExecVector argv(CalshiftCommand(binary, args));

  const auto started = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    const char* cwd = options.cwd ? options.cwd->c_str() : dir.c_str();
    if (chdir(cwd) != 0) _exit(120);
    if (options.remove_working_directory && rmdir(cwd) != 0) _exit(124);
    if (options.stdin_file) {
      int file_fd = open(options.stdin_file->c_str(), O_RDONLY);
      if (file_fd < 0) _exit(123);
      dup2(file_fd, 0);
      close(file_fd);
    } else if (options.stdin_bytes || options.interact) {
      dup2(in_pipe[0], 0);
    } else {
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
    }
    dup2(out_pipe[1], 1);
    int null_out = open("/dev/null", O_WRONLY);
    dup2(null_out, 2);
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    for (int stream : options.closed_streams) close(stream);
    for (int number : options.ignored_signals) signal(number, SIG_IGN);
    if (options.address_space_limit) {
      rlimit limit{static_cast<rlim_t>(*options.address_space_limit),
                   static_cast<rlim_t>(*options.address_space_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.file_size_limit) {
      rlimit limit{static_cast<rlim_t>(*options.file_size_limit),
                   static_cast<rlim_t>(*options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.as_user) {
      if (setgid(*options.as_user) != 0 || setuid(*options.as_user) != 0) _exit(121);
    }
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(122);
  }
  close(out_pipe[1]);
  close(in_pipe[0]);
  std::thread feeder([&] {
    if (options.interact && !options.stdin_file) {
      options.interact(child, in_pipe[1]);
    } else if (options.stdin_bytes && !options.stdin_file) {
      const std::string& bytes = *options.stdin_bytes;
      size_t done = 0;
      while (done < bytes.size()) {
        ssize_t n = write(in_pipe[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    }
    close(in_pipe[1]);
  });
  std::chrono::steady_clock::time_point during_run_done = started;
  std::thread watcher([&] {
    if (options.during_run) options.during_run(child);
    during_run_done = std::chrono::steady_clock::now();
  });
  RunResult result;
  // The child is waited for without being reaped, and reaped only once
  // during_run has returned: until then its pid names it and no other
  // process, so a signal sent late meets the ended child, never a stranger.
  auto await_end = [child] {
    siginfo_t info{};
    while (waitid(P_PID, child, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
  };
  if (options.unread_output) await_end();
  char buffer[4096];
  for (;;) {
    ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  if (!options.unread_output) await_end();
  const auto ended = std::chrono::steady_clock::now();
  feeder.join();
  watcher.join();
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  result.seconds = std::chrono::duration<double>(ended - started).count();
  result.seconds_after_during_run =
      std::chrono::duration<double>(ended - during_run_done).count();
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                         : 128 + WTERMSIG(wait_status);
  return result;
}

}  // namespace e2e
