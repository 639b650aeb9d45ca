// The console part of PosixHost: standard output, the terminal, the
// environment and the signals.
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "textio/host/host_posix.h"

namespace calshift {

void PosixHost::WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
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

namespace {

// The one sink the signal handlers report to; a handler only sets flags.
std::atomic<SignalSink*> signal_sink{nullptr};
struct sigaction previous_interrupt, previous_terminate, previous_hangup;
bool watching_signals = false;

void OnRunSignal(int number) {
  SignalSink* sink = signal_sink.load(std::memory_order_acquire);
  if (sink == nullptr) return;
  sink->NoteSignal(number == SIGINT ? RunSignal::Interrupt : RunSignal::Terminate);
}

}  // namespace

void PosixHost::WatchSignals(SignalSink* sink) {
  signal_sink.store(sink, std::memory_order_release);
  if (watching_signals) return;
  struct sigaction action {};
  action.sa_handler = OnRunSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &previous_interrupt);
  ::sigaction(SIGTERM, &action, &previous_terminate);
  ::sigaction(SIGHUP, &action, &previous_hangup);
  watching_signals = true;
}

void PosixHost::StopWatchingSignals() {
  if (!watching_signals) return;
  ::sigaction(SIGINT, &previous_interrupt, nullptr);
  ::sigaction(SIGTERM, &previous_terminate, nullptr);
  ::sigaction(SIGHUP, &previous_hangup, nullptr);
  watching_signals = false;
  signal_sink.store(nullptr, std::memory_order_release);
}

}  // namespace calshift
