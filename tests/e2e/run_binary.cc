#include "tests/e2e/run_binary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

TempDir::TempDir() {
  // Always under /tmp: the program accepts full names of at most 129 bytes,
  // so the tests must not depend on how long TMPDIR happens to be.
  std::string pattern = "/tmp/calshift-e2e-XXXXXX";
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

bool RunningAsRoot() { return geteuid() == 0; }

RunResult RunCalshift(const std::string& dir, const std::vector<std::string>& args,
                      const RunOptions& options) {
  int out_pipe[2];
  int in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin", "LANG=C", "TERM=dumb"};
  for (const auto& [name, value] : options.env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string binary = CALSHIFT_BINARY;
  std::vector<std::string> argv_strings = {binary};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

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
  RunResult result;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  feeder.join();
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                         : 128 + WTERMSIG(wait_status);
  return result;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

Tree TreeOf(const std::string& dir) {
  Tree tree;
  for (const std::string& entry : ListTree(dir)) {
    tree[entry] = entry.back() == '/' ? "" : ReadFile(dir + "/" + entry);
  }
  return tree;
}

void MakeTree(const std::string& dir, const Tree& entries) {
  for (const auto& [name, content] : entries) {
    if (name.back() == '/') {
      std::filesystem::create_directories(dir + "/" + name);
      chmod((dir + "/" + name).c_str(), 0777);
    } else {
      WriteFile(dir + "/" + name, content);
    }
  }
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> ListTree(const std::string& dir) {
  std::vector<std::string> entries;
  std::error_code ignored;
  for (auto& entry : std::filesystem::recursive_directory_iterator(dir, ignored)) {
    std::string name = entry.path().lexically_relative(dir).string();
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) name += '/';
    entries.push_back(name);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string Line(const std::string& text) { return text + "\r\n"; }

std::string Banner() {
  return Line("CALSHIFT - convert ICS to VCS (only basic data).") +
         Line("Made by the calshift developers, version 1.0 vom 17. Februar 2008.") +
         Line("Siehe auch https://calshift.example.org/");
}

std::string MaskAddresses(const std::string& out) {
  static const std::string kWords = " an Adresse ";
  auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  std::string masked = out;
  for (size_t at = masked.find(kWords); at != std::string::npos;
       at = masked.find(kWords, at + kWords.size())) {
    size_t address = at + kWords.size();
    bool well_formed = address + 9 <= masked.size() && masked[address + 4] == ':';
    for (size_t i = 0; well_formed && i < 9; ++i) {
      well_formed = i == 4 || is_hex(masked[address + i]);
    }
    EXPECT_TRUE(well_formed) << "malformed address in: " << out;
    if (well_formed) masked.replace(address, 9, "XXXX:XXXX");
  }
  return masked;
}

std::string Location() {
  return " in Zeile Keine Zeilennummer in Modul CALSHIFT an Adresse XXXX:XXXX";
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string joined;
  for (const auto& line : lines) joined += line + "\r\n";
  return joined;
}

}  // namespace e2e
