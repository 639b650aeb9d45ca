// Runs one command and reports its wall time and peak resident set size.
//
//   measure [--stdout=null|pipe|inherit] [--stdin-cat=FILE] -- PROGRAM [ARGS...]
//
// Standard input of the command is /dev/null, so a program that watches a
// terminal keyboard does not start doing so; with --stdin-cat it is a pipe
// that `cat FILE` writes, started alongside without a shell (so that "cat
// FILE | PROGRAM" is timed without a shell's start-up), and the wall time
// covers both. Its standard output goes to
// /dev/null (the default), to a pipe that this helper reads and discards
// (like "| cat": some programs stop early when they see /dev/null), or to
// this helper's own standard error ("inherit", for looking at it).
//
// Prints one line to standard output: wall seconds, peak RSS in KiB and the
// command's exit status (128 + signal number when a signal ended it; 127
// when it could not be started). Exits 0 when the command ran, else 2.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

enum class Sink { kNull, kPipe, kInherit };

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int Usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s [--stdout=null|pipe|inherit] [--stdin-cat=FILE] -- PROGRAM [ARGS...]\n",
               self);
  return 2;
}

// In the child: set up the standard streams and replace the process.
[[noreturn]] void RunChild(Sink sink, int pipe_write, int input, char** command) {
  if (input < 0) input = open("/dev/null", O_RDONLY);
  if (input < 0 || dup2(input, 0) < 0) _exit(127);
  if (sink == Sink::kNull) {
    int null_out = open("/dev/null", O_WRONLY);
    if (null_out < 0 || dup2(null_out, 1) < 0) _exit(127);
  } else if (sink == Sink::kPipe) {
    if (dup2(pipe_write, 1) < 0) _exit(127);
  } else if (dup2(2, 1) < 0) {
    _exit(127);
  }
  // The command gets the three standard streams and nothing else.
  for (int fd = 3; fd < 256; ++fd) close(fd);
  execvp(command[0], command);
  std::fprintf(stderr, "measure: cannot run %s: %s\n", command[0], std::strerror(errno));
  _exit(127);
}

// Starts `cat file` writing into `pipe_write`; returns its process id.
pid_t StartCat(const char* file, int pipe_write) {
  pid_t cat = fork();
  if (cat != 0) return cat;
  int null_in = open("/dev/null", O_RDONLY);
  if (null_in < 0 || dup2(null_in, 0) < 0 || dup2(pipe_write, 1) < 0) _exit(127);
  for (int fd = 3; fd < 256; ++fd) close(fd);
  execlp("cat", "cat", file, static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  Sink sink = Sink::kNull;
  const char* cat_file = nullptr;
  int at = 1;
  for (; at < argc; ++at) {
    std::string_view arg = argv[at];
    if (arg == "--") {
      ++at;
      break;
    }
    if (arg == "--stdout=null") {
      sink = Sink::kNull;
    } else if (arg == "--stdout=pipe") {
      sink = Sink::kPipe;
    } else if (arg == "--stdout=inherit") {
      sink = Sink::kInherit;
    } else if (arg.substr(0, 12) == "--stdin-cat=") {
      cat_file = argv[at] + 12;
    } else {
      return Usage(argv[0]);
    }
  }
  if (at >= argc) return Usage(argv[0]);

  int fds[2] = {-1, -1};
  if (sink == Sink::kPipe && pipe(fds) != 0) {
    std::perror("measure: pipe");
    return 2;
  }
  int input[2] = {-1, -1};
  if (cat_file != nullptr && pipe(input) != 0) {
    std::perror("measure: pipe");
    return 2;
  }
  double start = Now();
  pid_t cat = cat_file != nullptr ? StartCat(cat_file, input[1]) : 0;
  pid_t child = cat < 0 ? -1 : fork();
  if (child < 0) {
    std::perror("measure: fork");
    return 2;
  }
  if (child == 0) RunChild(sink, fds[1], input[0], argv + at);
  if (cat_file != nullptr) {
    close(input[0]);
    close(input[1]);
  }

  if (sink == Sink::kPipe) {
    close(fds[1]);
    char buffer[1 << 16];
    while (true) {
      ssize_t got = read(fds[0], buffer, sizeof(buffer));
      if (got > 0) continue;
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    close(fds[0]);
  }

  int status = 0;
  rusage usage;
  std::memset(&usage, 0, sizeof(usage));
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("measure: wait4");
      return 2;
    }
  }
  int cat_status = 0;
  if (cat > 0) {
    while (waitpid(cat, &cat_status, 0) < 0 && errno == EINTR) {
    }
  }
  double wall = Now() - start;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %ld %d\n", wall, static_cast<long>(usage.ru_maxrss), code);
  return code == 127 ? 2 : 0;
}
