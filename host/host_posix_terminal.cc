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
// How long after the cursor question the end of a run still waits for an
// answer that has not come: read then, it does not reach the shell as if
// typed. A terminal that never answers delays a short run by this at most.
constexpr std::chrono::milliseconds LATE_ANSWER_END_WAIT{1000};
// How often the keyboard thread looks whether its job is back in the
// foreground while it is not: until then the keys are the shell's.
constexpr int BACKGROUND_LOOK_MS = 100;

constexpr int JOB_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

// What a signal handler may need to put back or take again: a stop and a
// continue (on the main thread, the only one that takes those signals),
// and an end at once. Written by the main thread with the job signals
// held off, before the flags that announce it.
struct termios saved_keyboard_settings;
struct termios keyboard_settings;
// The run holds the keyboard mode; and the terminal has it now (not while
// the process is stopped, nor since, in the background).
volatile sig_atomic_t keyboard_mode_entered = 0;
volatile sig_atomic_t keyboard_mode_applied = 0;
// The writer hid the cursor; and it is shown for a stop meanwhile.
volatile sig_atomic_t cursor_hidden = 0;
volatile sig_atomic_t cursor_shown_for_stop = 0;

// Holds the job signals off the calling thread while it changes what their
// handlers read, so that a stop never sees half of a change.
class HoldJobSignals {
 public:
  HoldJobSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int number : JOB_SIGNALS) sigaddset(&held, number);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~HoldJobSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HoldJobSignals(const HoldJobSignals&) = delete;
  HoldJobSignals& operator=(const HoldJobSignals&) = delete;

 private:
  sigset_t previous_;
};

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
  return posix_terminals::SetSettings(descriptor, settings);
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
  // Taken over from the cursor question: an answer that may still come.
  // Only the thread touches it once it runs.
  CursorAnswerScanner late_answer;
  bool answer_outstanding = false;
  // Guarded by `lock`: that answer may still come; the end of the watch
  // waits for it until `answer_deadline`.
  bool answer_awaited = false;
  std::chrono::steady_clock::time_point answer_deadline;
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

bool InForeground(int descriptor);

// Feeds one byte read from the terminal through the outstanding answer, if
// any, and appends to *keys what turns out to be keys.
void SortTyped(KeyReader* reader, char byte, std::string* keys) {
  if (!reader->answer_outstanding) {
    *keys += byte;
    return;
  }
  if (!reader->late_answer.Take(byte, keys)) return;
  reader->answer_outstanding = false;
  std::lock_guard<std::mutex> guard(reader->lock);
  reader->answer_awaited = false;
  reader->arrived.notify_all();
}

void ReadKeys(KeyReader* reader, KeySink* sink) {
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {reader->wake[0], POLLIN, 0}};
  for (;;) {
    // In the background the terminal's keys are for the job in front: a
    // read would stop the process, or fail.
    if (!InForeground(STDIN_FILENO)) {
      if (::poll(&watched[1], 1, BACKGROUND_LOOK_MS) > 0) return;  // asked to stop
      continue;
    }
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
    // Sent to the background between the look and the read.
    if (count < 0 && errno == EIO && !InForeground(STDIN_FILENO)) continue;
    if (count <= 0) break;
    std::string keys;
    SortTyped(reader, key, &keys);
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
  const int saved_errno = errno;
  if (keyboard_mode_applied) posix_terminals::SetSettings(STDIN_FILENO, saved_keyboard_settings);
  if (cursor_hidden) {
    const ssize_t ignored = ::write(STDOUT_FILENO, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void PutTerminalBackForStop() {
  const int saved_errno = errno;
  if (keyboard_mode_applied) {
    posix_terminals::SetSettings(STDIN_FILENO, saved_keyboard_settings);
    keyboard_mode_applied = 0;
  }
  posix_terminals::PutBackAllForStop();
  if (cursor_hidden && !cursor_shown_for_stop && InForeground(STDOUT_FILENO)) {
    const ssize_t ignored = ::write(STDOUT_FILENO, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
    (void)ignored;
    cursor_shown_for_stop = 1;
  }
  errno = saved_errno;
}

void TakeTerminalAgain() {
  const int saved_errno = errno;
  // Taken again also when the terminal still had them: after a stop that
  // could not be caught, the shell may have set its own meanwhile.
  if (keyboard_mode_entered && InForeground(STDIN_FILENO)) {
    posix_terminals::SetSettings(STDIN_FILENO, keyboard_settings);
    keyboard_mode_applied = 1;
  }
  posix_terminals::TakeAllAgain();
  if (cursor_hidden && InForeground(STDOUT_FILENO)) {
    const ssize_t ignored = ::write(STDOUT_FILENO, HIDE_CURSOR, sizeof HIDE_CURSOR - 1);
    (void)ignored;
    cursor_shown_for_stop = 0;
  }
  errno = saved_errno;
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
  const struct termios asking = KeyboardSettings(before);
  const bool saved_here = !posix_terminals::Saved(terminal, &kept) &&
                          posix_terminals::Save(terminal, before, asking);
  if (SetTerminalSettings(terminal, asking) == 0) {
    WriteAll(terminal, ASK_CURSOR, sizeof ASK_CURSOR - 1);
    question_asked_at_ = std::chrono::steady_clock::now();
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
  HoldJobSignals held;
  cursor_shown_for_stop = 0;
  if (visible) {
    WriteAll(STDOUT_FILENO, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
    cursor_hidden = 0;
  } else {
    cursor_hidden = 1;
    WriteAll(STDOUT_FILENO, HIDE_CURSOR, sizeof HIDE_CURSOR - 1);
  }
}

void PosixHost::EnterKeyboardMode() {
  HoldJobSignals held;
  if (keyboard_mode_entered || !InForeground(STDIN_FILENO)) return;
  struct termios settings;
  if (::tcgetattr(STDIN_FILENO, &settings) != 0) return;
  saved_keyboard_settings = settings;
  keyboard_settings = KeyboardSettings(settings);
  keyboard_mode_entered = 1;
  keyboard_mode_applied = 1;
  SetTerminalSettings(STDIN_FILENO, keyboard_settings);
}

// In the background (after a stop and `bg`) the terminal is the shell's:
// it was put back at the stop and is left as the shell has it.
void PosixHost::RestoreKeyboardMode() {
  HoldJobSignals held;
  if (!keyboard_mode_entered) return;
  if (keyboard_mode_applied) SetTerminalSettings(STDIN_FILENO, saved_keyboard_settings);
  keyboard_mode_applied = 0;
  keyboard_mode_entered = 0;
}

bool PosixHost::WatchKeys(KeySink* sink) {
  if (key_reader != nullptr) return true;
  if (!keyboard_mode_entered || !InForeground(STDIN_FILENO)) return false;
  auto reader = std::make_unique<KeyReader>();
  if (!posix_wake::MakeInternalPipe(reader->wake, 0)) return false;
  reader->late_answer = std::exchange(late_answer_, {});
  reader->answer_outstanding = std::exchange(answer_outstanding_, false);
  // The keys typed while the cursor question waited, and since, are noted
  // here, before the first poll: however short the run, and however late
  // the thread starts, it meets them.
  std::string keys = std::exchange(keys_typed_during_question_, {});
  for (;;) {
    pollfd typed = {STDIN_FILENO, POLLIN, 0};
    char key;
    if (::poll(&typed, 1, 0) != 1 || (typed.revents & POLLIN) == 0 ||
        ::read(STDIN_FILENO, &key, 1) != 1) {
      break;
    }
    SortTyped(reader.get(), key, &keys);
  }
  HandOnKeys(reader.get(), sink, keys);
  reader->answer_awaited = reader->answer_outstanding;
  reader->answer_deadline = question_asked_at_ + LATE_ANSWER_END_WAIT;
  // The thread takes the signal mask it is started with: the run's signals
  // stay with the main thread, whose waits they are meant to end, and so do
  // the job signals, whose handlers change the terminal.
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, number);
  for (int number : JOB_SIGNALS) sigaddset(&blocked, number);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  try {
    reader->thread = std::thread(ReadKeys, reader.get(), sink);
  } catch (const std::system_error&) {
    // No thread to be had (too little memory for its stack): the run goes
    // on without watching the keys, and the caller gives the terminal its
    // signal keys back.
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(reader->wake[0]);
    ::close(reader->wake[1]);
    return false;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  key_reader = reader.release();
  return true;
}

void PosixHost::StopWatchingKeys() {
  std::unique_ptr<KeyReader> reader(key_reader);
  key_reader = nullptr;
  if (reader == nullptr) return;
  {
    // A late answer on its way is still read, so that it is not left in
    // the terminal for the shell to take as typed.
    std::unique_lock<std::mutex> guard(reader->lock);
    reader->arrived.wait_until(guard, reader->answer_deadline,
                               [&] { return !reader->answer_awaited || reader->ended; });
  }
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
