// The process and console part of PosixHost: start-up, standard output,
// the terminal, the environment and the signals.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/host_posix.h"
#include "host/host_posix_saved_terminals.h"
#include "host/host_posix_wake.h"

namespace calshift {
namespace {

constexpr int RUN_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// The stops that can be caught, and the continue: the terminal is put back
// before the process stops and taken again when it continues.
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// The other signals that end a process by default and can be caught: they
// still end it, but the terminal's settings are put back first.
constexpr int DEADLY_SIGNALS[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                  SIGPROF, SIGXCPU, SIGPWR,  SIGIO,   SIGSTKFLT};

// The one sink the signal handlers report to; a handler only sets flags.
std::atomic<SignalSink*> signal_sink{nullptr};
// A run signal that came before anyone watched: 1 + its RunSignal.
std::atomic<int> early_signal{0};
std::atomic<bool> handlers_installed{false};

void OnRunSignal(int number) {
  const int saved_errno = errno;
  // A second signal while the break still waits to be taken: the user
  // means it, whatever the run is waiting for.
  if (posix_wake::BreakWaitsToBeTaken()) {
    posix_terminals::PutBackAll();
    RestoreTerminalForExit();
    ::_exit(130);
  }
  const RunSignal signal = number == SIGINT ? RunSignal::Interrupt : RunSignal::Terminate;
  if (SignalSink* sink = signal_sink.load(std::memory_order_acquire)) {
    sink->NoteSignal(signal);
  } else {
    early_signal.store(1 + static_cast<int>(signal), std::memory_order_release);
  }
  errno = saved_errno;
}

// Puts `descriptor` (one of the ends just made) on `number`, closing it.
void MoveTo(int descriptor, int number) {
  if (descriptor == number) return;
  ::dup2(descriptor, number);
  ::close(descriptor);
}

// Opens /dev/null on each of the standard streams that is closed; the
// lowest free number is the one that open takes. Where /dev/null is
// refused, a pipe stands in whose other end is closed at once: standard
// input reads its end, and output and error are refused (SIGPIPE is
// ignored), so no file opened later takes the stream's number and nothing
// written there is kept or waits.
void FillClosedStandardStreams() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened =
        ::open("/dev/null", (descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (opened >= 0) {
      MoveTo(opened, descriptor);
      continue;
    }
    int ends[2];
    if (::pipe(ends) != 0) continue;
    // The end the stream keeps; the other one goes, also where it took the
    // number of a later stream, which this loop then fills in turn.
    const int kept = descriptor == STDIN_FILENO ? ends[0] : ends[1];
    const int other = descriptor == STDIN_FILENO ? ends[1] : ends[0];
    // Where the other end took this stream's number, dup2 replaces it.
    MoveTo(kept, descriptor);
    if (other != descriptor) ::close(other);
  }
}

void SetDisposition(int number, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int run_signal : RUN_SIGNALS) sigaddset(&action.sa_mask, run_signal);
  // No handler that changes the terminal runs inside another one.
  for (int stop_signal : STOP_SIGNALS) sigaddset(&action.sa_mask, stop_signal);
  sigaddset(&action.sa_mask, SIGCONT);
  // No SA_RESTART: a call that blocks returns with EINTR when a signal
  // comes, so no wait can hold a break off.
  action.sa_flags = 0;
  ::sigaction(number, &action, nullptr);
}

void OnDeadlySignal(int number) {
  posix_terminals::PutBackAll();
  RestoreTerminalForExit();
  // Taken again with the default action once this handler returns.
  SetDisposition(number, SIG_DFL);
  ::raise(number);
}

// The stop itself is the signal's default action, taken with the terminal
// put back; when the process continues, SIGCONT takes the terminal again
// (also after a SIGSTOP, which cannot be caught). A stop that the kernel
// drops (an orphaned job) continues at once.
void OnStopSignal(int number) {
  const int saved_errno = errno;
  PutTerminalBackForStop();
  SetDisposition(number, SIG_DFL);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, number);
  ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
  ::raise(number);  // stopped here until continued
  ::sigprocmask(SIG_BLOCK, &own, nullptr);
  SetDisposition(number, OnStopSignal);
  TakeTerminalAgain();
  errno = saved_errno;
}

void OnContinue(int) { TakeTerminalAgain(); }

bool HasDisposition(int number, void (*handler)(int)) {
  struct sigaction previous;
  if (::sigaction(number, nullptr, &previous) != 0) return false;
  return !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == handler;
}

// A signal that the parent set to be ignored stays ignored (nohup, the
// SIGINT of a background job). A deadly signal that something in the
// process already handles (a profiler's timer, say) is left to it.
void InstallRunSignalHandlers() {
  if (handlers_installed.exchange(true)) return;
  for (int number : RUN_SIGNALS) {
    if (!HasDisposition(number, SIG_IGN)) SetDisposition(number, OnRunSignal);
  }
  for (int number : DEADLY_SIGNALS) {
    if (HasDisposition(number, SIG_DFL)) SetDisposition(number, OnDeadlySignal);
  }
  for (int number : STOP_SIGNALS) {
    if (!HasDisposition(number, SIG_IGN)) SetDisposition(number, OnStopSignal);
  }
  if (!HasDisposition(SIGCONT, SIG_IGN)) SetDisposition(SIGCONT, OnContinue);
}

}  // namespace

PosixHost::PosixHost() {
  FillClosedStandardStreams();
  SetDisposition(SIGPIPE, SIG_IGN);
  SetDisposition(SIGXFSZ, SIG_IGN);
  posix_wake::Prepare();
  InstallRunSignalHandlers();
  struct stat status;
  stdout_waits_ = ::fstat(STDOUT_FILENO, &status) == 0 && !S_ISREG(status.st_mode);
}

void PosixHost::WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty() && !stdout_given_up_) {
    size_t piece = bytes.size();
    if (stdout_waits_) {
      // Once a break is pending, a reader that does not read gets a short
      // while, and then nothing more.
      const bool pending = posix_wake::BreakIsPending();
      const posix_wake::WaitOutcome outcome =
          posix_wake::WaitUntilReady(STDOUT_FILENO, POLLOUT, pending ? STDOUT_GIVE_UP_MS : -1);
      if (outcome == posix_wake::WaitOutcome::BreakPending) continue;
      if (outcome == posix_wake::WaitOutcome::TimedOut) {
        stdout_given_up_ = true;
        return;
      }
      // A pipe with room takes PIPE_BUF bytes without blocking.
      piece = std::min<size_t>(piece, PIPE_BUF);
    }
    const ssize_t count = ::write(STDOUT_FILENO, bytes.data(), piece);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(count));
  }
}

bool PosixHost::StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool PosixHost::StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

int PosixHost::TerminalColumns() {
  for (int descriptor : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    winsize size;
    if (::ioctl(descriptor, TIOCGWINSZ, &size) == 0) return size.ws_col;
  }
  return 0;
}

std::optional<std::string> PosixHost::Environment(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void PosixHost::WatchSignals(SignalSink* sink) {
  signal_sink.store(sink, std::memory_order_release);
  if (const int early = early_signal.exchange(0); early != 0) {
    sink->NoteSignal(static_cast<RunSignal>(early - 1));
  }
}

// The handlers stay: a signal after the run has nothing to act on, and
// the process must not die of it while it closes.
void PosixHost::StopWatchingSignals() { signal_sink.store(nullptr, std::memory_order_release); }

void PosixHost::NoteBreakPending() { posix_wake::MarkBreakPending(); }

void PosixHost::NoteBreakTaken() { posix_wake::MarkBreakTaken(); }

}  // namespace calshift
