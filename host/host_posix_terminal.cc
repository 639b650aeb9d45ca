// The terminal part of PosixHost: the keyboard mode, the thread that reads
// the keys, the cursor, what standard output is. There is one terminal per process, so its state is
// kept here once, where the restore for a signal handler can reach it.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "host/cursor_answer.h"
#include "host/host_posix.h"
#include "host/host_posix_saved_terminals.h"
#include "host/host_posix_wake.h"

namespace calshift {
namespace {

constexpr char HIDE_CURSOR[] = "\x1b[?25l";
constexpr char SHOW_CURSOR[] = "\x1b[?25h";
constexpr char ASK_CURSOR[] = "\x1b[6n";
constexpr int CURSOR_ANSWER_MS = 100;
// How long the start of a late answer waits for the rest of it: a terminal
// sends its answer in one go.
constexpr int LATE_ANSWER_REST_MS = 50;
constexpr int TYPED_KEY_WAIT_MS = 10;

// What a signal handler may need to put back. Written by the main thread
// before the flags that announce it.
struct termios saved_keyboard_settings;
volatile sig_atomic_t keyboard_mode_entered = 0;
volatile sig_atomic_t cursor_hidden = 0;

void WriteAll(int descriptor, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(descriptor, bytes, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    bytes += count;
    size -= static_cast<size_t>(count);
  }
}

int SetTerminalSettings(int descriptor, const struct termios& settings) {
  int result;
  do {
    result = ::tcsetattr(descriptor, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Non-canonical, no echo, no signal keys, no flow control: every key
// reaches the reader as it is typed, Ctrl+C and Ctrl+S among them, and
// Enter as the CR it sends.
struct termios KeyboardSettings(struct termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// The keyboard thread and the buffer it fills.
struct KeyReader {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<char> buffer;
  bool ended = false;  // the terminal hung up, or reading failed
  int wake[2] = {-1, -1};
  std::thread thread;
  // Taken over from the cursor question: keys to hand on first, and an
  // answer that may still come. Only the thread touches them.
  std::string keys_typed_before;
  CursorAnswerScanner late_answer;
  bool answer_outstanding = false;
};

// The running keyboard thread, if any, one per process. Released by
// StopWatchingKeys; a plain pointer, so that a process that ends without
// it never destroys a thread still running.
KeyReader* key_reader = nullptr;

void HandOnKey(KeyReader* reader, KeySink* sink, char key) {
  if (sink->NoteKey(key)) return;
  std::lock_guard<std::mutex> guard(reader->lock);
  reader->buffer.push_back(key);
  reader->arrived.notify_all();
}

void HandOnKeys(KeyReader* reader, KeySink* sink, const std::string& keys) {
  for (char key : keys) HandOnKey(reader, sink, key);
}

void ReadKeys(KeyReader* reader, KeySink* sink) {
  HandOnKeys(reader, sink, reader->keys_typed_before);
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {reader->wake[0], POLLIN, 0}};
  for (;;) {
    // The start of a late answer is held only as long as its end could
    // take to follow; then it was keys after all.
    const int ready = ::poll(watched, 2, reader->late_answer.holding() ? LATE_ANSWER_REST_MS : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      std::string keys;
      reader->late_answer.GiveUp(&keys);
      HandOnKeys(reader, sink, keys);
      continue;
    }
    if (watched[1].revents != 0) return;  // asked to stop
    char key;
    const ssize_t count = ::read(STDIN_FILENO, &key, 1);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) break;
    if (!reader->answer_outstanding) {
      HandOnKey(reader, sink, key);
      continue;
    }
    std::string keys;
    if (reader->late_answer.Take(key, &keys)) reader->answer_outstanding = false;
    HandOnKeys(reader, sink, keys);
  }
  std::lock_guard<std::mutex> guard(reader->lock);
  reader->ended = true;
  reader->arrived.notify_all();
}

// The device behind a terminal descriptor; TIOCGDEV sees through /dev/tty
// to the terminal it stands for.
std::optional<dev_t> TerminalDevice(int descriptor) {
  unsigned int device;
  if (::ioctl(descriptor, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
  struct stat status;
  if (::fstat(descriptor, &status) == 0 && S_ISCHR(status.st_mode)) return status.st_rdev;
  return std::nullopt;
}

// Only the terminal's foreground job may change its settings or read it:
// a job started in the background would be stopped for trying (SIGTTOU,
// SIGTTIN), so there the terminal is left alone.
bool InForeground(int descriptor) {
  const pid_t group = ::tcgetpgrp(descriptor);
  return group != -1 && group == ::getpgrp();
}

// The same terminal on both descriptors, however each was opened?
bool SameTerminal(int a, int b) {
  if (::isatty(a) != 1 || ::isatty(b) != 1) return false;
  const std::optional<dev_t> device = TerminalDevice(a);
  return device.has_value() && device == TerminalDevice(b);
}

}  // namespace

void RestoreTerminalForExit() {
  if (keyboard_mode_entered) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_keyboard_settings);
  if (cursor_hidden) {
    const ssize_t ignored = ::write(STDOUT_FILENO, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
    (void)ignored;
  }
}

std::optional<FileIdentity> PosixHost::StandardOutputIdentity() {
  return IdentityOf(STDOUT_FILENO);
}

std::optional<CursorPosition> PosixHost::AskCursorPosition() {
  int terminal = STDIN_FILENO;
  bool opened = false;
  if (!SameTerminal(STDIN_FILENO, STDOUT_FILENO)) {
    terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return std::nullopt;
    opened = true;
  }
  std::optional<CursorPosition> position;
  struct termios before;
  if (!InForeground(terminal) || ::tcgetattr(terminal, &before) != 0) {
    if (opened) ::close(terminal);
    return position;
  }
  // Saved where a signal that ends the process during the wait finds them,
  // unless the terminal's first settings are kept there already.
  struct termios kept;
  const bool saved_here =
      !posix_terminals::Saved(terminal, &kept) && posix_terminals::Save(terminal, before);
  if (SetTerminalSettings(terminal, KeyboardSettings(before)) == 0) {
    WriteAll(terminal, ASK_CURSOR, sizeof ASK_CURSOR - 1);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(CURSOR_ANSWER_MS);
    CursorAnswerScanner scanner;
    std::string keys;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd watched = {terminal, POLLIN, 0};
      const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char byte;
      if (::read(terminal, &byte, 1) != 1) break;
      if (scanner.Take(byte, &keys)) {
        position = scanner.position();
        break;
      }
    }
    // The keyboard thread reads standard input's terminal later: when that
    // is the one asked, the keys are its, and so is an answer that comes
    // too late.
    if (key_reader == nullptr && SameTerminal(terminal, STDIN_FILENO)) {
      keys_typed_during_question_ += keys;
      if (!position.has_value()) {
        late_answer_ = scanner;
        answer_outstanding_ = true;
      }
    }
  }
  if (saved_here) {
    posix_terminals::PutBack(terminal);
  } else {
    SetTerminalSettings(terminal, before);
  }
  if (opened) ::close(terminal);
  return position;
}

void PosixHost::SetCursorVisible(bool visible) {
  if (visible) {
    WriteAll(STDOUT_FILENO, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
    cursor_hidden = 0;
  } else {
    cursor_hidden = 1;
    WriteAll(STDOUT_FILENO, HIDE_CURSOR, sizeof HIDE_CURSOR - 1);
  }
}

void PosixHost::EnterKeyboardMode() {
  if (keyboard_mode_entered || !InForeground(STDIN_FILENO)) return;
  struct termios settings;
  if (::tcgetattr(STDIN_FILENO, &settings) != 0) return;
  saved_keyboard_settings = settings;
  keyboard_mode_entered = 1;
  SetTerminalSettings(STDIN_FILENO, KeyboardSettings(settings));
}

void PosixHost::RestoreKeyboardMode() {
  if (!keyboard_mode_entered) return;
  SetTerminalSettings(STDIN_FILENO, saved_keyboard_settings);
  keyboard_mode_entered = 0;
}

void PosixHost::WatchKeys(KeySink* sink) {
  if (key_reader != nullptr || !InForeground(STDIN_FILENO)) return;
  auto reader = std::make_unique<KeyReader>();
  if (::pipe2(reader->wake, O_CLOEXEC) != 0) return;
  reader->keys_typed_before = std::exchange(keys_typed_during_question_, {});
  reader->late_answer = std::exchange(late_answer_, {});
  reader->answer_outstanding = std::exchange(answer_outstanding_, false);
  // The thread takes the signal mask it is started with: the run's signals
  // stay with the main thread, whose waits they are meant to end.
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  try {
    reader->thread = std::thread(ReadKeys, reader.get(), sink);
  } catch (const std::system_error&) {
    // No thread to be had (too little memory for its stack): the run goes
    // on without watching the keys; signals still end it.
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(reader->wake[0]);
    ::close(reader->wake[1]);
    return;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  key_reader = reader.release();
}

void PosixHost::StopWatchingKeys() {
  std::unique_ptr<KeyReader> reader(key_reader);
  key_reader = nullptr;
  if (reader == nullptr) return;
  WriteAll(reader->wake[1], "x", 1);
  reader->thread.join();
  ::close(reader->wake[0]);
  ::close(reader->wake[1]);
}

bool PosixHost::IsStandardInputTerminal(int descriptor) {
  return SameTerminal(descriptor, STDIN_FILENO);
}

bool PosixHost::ReadsTypedKeys(HostHandle handle) const {
  return key_reader != nullptr && keyboard_terminals_.contains(handle);
}

bool PosixHost::TypedKeyWaiting() const {
  std::lock_guard<std::mutex> guard(key_reader->lock);
  return !key_reader->buffer.empty() || key_reader->ended;
}

HostAnswer PosixHost::ReadTypedKeys(char* buffer, size_t size, size_t* delivered) {
  KeyReader* reader = key_reader;
  std::unique_lock<std::mutex> guard(reader->lock);
  // A break is marked from a signal handler, which cannot wake this wait:
  // it is looked for between short waits.
  while (reader->buffer.empty() && !reader->ended) {
    if (posix_wake::BreakIsPending()) return HostAnswer::Interrupted;
    reader->arrived.wait_for(guard, std::chrono::milliseconds(TYPED_KEY_WAIT_MS));
  }
  const size_t count = std::min(size, reader->buffer.size());
  std::copy_n(reader->buffer.begin(), count, buffer);
  reader->buffer.erase(reader->buffer.begin(),
                       reader->buffer.begin() + static_cast<std::ptrdiff_t>(count));
  *delivered = count;
  return HostAnswer::Ok;
}

void PosixHost::FlushKeyboard() {
  if (key_reader == nullptr) return;
  std::lock_guard<std::mutex> guard(key_reader->lock);
  key_reader->buffer.clear();
}

bool PosixHost::ReadKey(int timeout_ms) {
  KeyReader* reader = key_reader;
  if (reader == nullptr) return true;
  std::unique_lock<std::mutex> guard(reader->lock);
  const bool any = reader->arrived.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] {
    return !reader->buffer.empty() || reader->ended;
  });
  if (!any) return false;
  if (!reader->buffer.empty()) reader->buffer.pop_front();
  return true;
}

}  // namespace calshift
