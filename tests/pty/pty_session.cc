#include "tests/pty/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/e2e/exec_vector.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Picks the length by the code's range and puts six bits in each following byte: U+00FC (ü)
// becomes 0xC0 | 3 and 0x80 | 0x3C, the bytes C3 BC.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

}  // namespace

PtySession::PtySession(const std::string& dir, const std::vector<std::string>& args,
                       const PtyOptions& options)
    : answers_(options.answers_cursor_question) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  tcgetattr(slave_, &before_);

  vt_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = OnSetTermProp;
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);
  if (!options.shown_before.empty()) {
    vterm_input_write(vt_, options.shown_before.data(), options.shown_before.size());
  }

  const std::string program = CALSHIFT_BINARY;
  std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin", "TERM=xterm",
                                          "LANG=" + options.lang, "CALSHIFT=" + program};
  // A sanitizer build's options reach the program too (where it writes
  // its reports).
  for (const char* variable : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = getenv(variable)) env_strings.push_back(std::string(variable) + "=" + value);
  }
  ExecVector envp(std::move(env_strings));
  const std::string binary = options.command.empty() ? program : options.command[0];
  ExecVector argv(options.command.empty() ? CalshiftCommand(binary, args) : options.command);

  child_ = fork();
  if (child_ == 0) {
    close(master_);
    if (login_tty(slave_) != 0) _exit(125);
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (options.stdout_file) {
      int fd = open(options.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0) _exit(123);
      dup2(fd, 1);
      close(fd);
    }
    if (options.stdin_from_null) {
      int fd = open("/dev/null", O_RDONLY);
      dup2(fd, 0);
      close(fd);
    }
    if (options.in_child) options.in_child();
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(122);
  }
}

PtySession::~PtySession() {
  if (!ended_ && child_ > 0) {
    kill(child_, SIGKILL);
    int status;
    waitpid(child_, &status, 0);
  }
  vterm_free(vt_);
  close(master_);
  // Held open until here: on Linux, reads from the master fail once the last slave descriptor is
  // closed, and SettingsNow needs it after the child has ended.
  close(slave_);
}

void PtySession::Type(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("writing keys failed");
  }
}

// Called by libvterm from inside Feed when the output holds a question: ESC[6n with the cursor at
// row 5, column 1 gives ESC[5;1R, which the program reads as input. Without answers_ the reply is
// dropped.
void PtySession::OnOutput(const char* bytes, size_t size, void* user) {
  auto* session = static_cast<PtySession*>(user);
  if (!session->answers_) return;
  while (size > 0) {
    ssize_t n = write(session->master_, bytes, size);
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void PtySession::Signal(int signal_number) { kill(child_, signal_number); }

void PtySession::SignalForeground(int signal_number) {
  const pid_t group = ForegroundGroup();
  if (group > 0) kill(-group, signal_number);
}

pid_t PtySession::ForegroundGroup() const { return tcgetpgrp(master_); }

void PtySession::Feed(const char* bytes, size_t size) {
  transcript_.append(bytes, size);
  vterm_input_write(vt_, bytes, size);
}

void PtySession::Pump(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

// The condition is tested before the first wait and once more at the deadline, so a limit of 0
// still tests it.
bool PtySession::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (done()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return done();
    pollfd watched = {master_, POLLIN, 0};
    // Waits at most 20 ms at a time, because a condition such as the child's end may come true
    // without any output.
    if (poll(&watched, 1, static_cast<int>(std::min<long>(left, 20))) > 0) {
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) Feed(buffer, static_cast<size_t>(n));
    }
  }
}

bool PtySession::WaitForText(const std::string& text, std::chrono::milliseconds limit) {
  return PumpUntil(
      [&] {
        for (const std::string& row : Rows()) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      limit);
}

void PtySession::Reap(int wait_status) {
  ended_ = true;
  // A death by signal is given as a shell gives it: SIGQUIT, 3, becomes 131.
  status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

bool PtySession::Running() {
  if (ended_) return false;
  int wait_status;
  if (waitpid(child_, &wait_status, WNOHANG) == child_) Reap(wait_status);
  return !ended_;
}

// Pumps while it waits, since a child whose output nobody reads could block and never end. Past
// the limit the child is killed and the result is -1.
int PtySession::Finish(std::chrono::milliseconds limit) {
  if (!PumpUntil([&] { return !Running(); }, limit)) {
    kill(child_, SIGKILL);
    int wait_status;
    waitpid(child_, &wait_status, 0);
    ended_ = true;
    return -1;
  }
  // What is still on its way through the terminal.
  Pump(std::chrono::milliseconds(50));
  return status_;
}

// Rows count from 1, libvterm's from 0. Blanks at the end are cut, so spaces the program wrote
// there don't show.
std::string PtySession::Row(int r) const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vt_, &rows, &columns);
  std::string text;
  for (int c = 0; c < columns; ++c) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(text, cell.chars[i]);
    }
    // A wide character fills several columns: one of width 2 at column 4 is followed by column 6.
    if (cell.width > 1) c += cell.width - 1;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Empty rows between filled ones stay, so element i is row first + i; only those at the end go.
std::vector<std::string> PtySession::Rows(int first) const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vt_, &rows, &columns);
  std::vector<std::string> result;
  for (int r = first; r <= rows; ++r) result.push_back(Row(r));
  while (!result.empty() && result.back().empty()) result.pop_back();
  return result;
}

int PtySession::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtySession::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

std::string PtySession::PendingInput() {
  const termios kept = SettingsNow();
  termios raw = kept;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &raw);
  std::string pending;
  char buffer[256];
  for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;) pending.append(buffer, n);
  tcsetattr(slave_, TCSANOW, &kept);
  return pending;
}

termios PtySession::SettingsNow() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

}  // namespace e2e
