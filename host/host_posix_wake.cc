#include "host/host_posix_wake.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace calshift::posix_wake {
namespace {

std::atomic<bool> break_pending{false};
std::atomic<bool> break_untaken{false};
std::atomic<int> wake_read{-1};
std::atomic<int> wake_write{-1};

int64_t NowMs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Moves a descriptor on one of the standard numbers above them.
bool AboveStandardStreams(int* descriptor) {
  if (*descriptor > STDERR_FILENO) return true;
  const int moved = ::fcntl(*descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(*descriptor);
  *descriptor = moved;
  return moved >= 0;
}

}  // namespace

bool MakeInternalPipe(int ends[2], int flags) {
  if (::pipe2(ends, flags | O_CLOEXEC) != 0) return false;
  const bool read_end = AboveStandardStreams(&ends[0]);
  const bool write_end = AboveStandardStreams(&ends[1]);
  if (read_end && write_end) return true;
  if (ends[0] >= 0) ::close(ends[0]);
  if (ends[1] >= 0) ::close(ends[1]);
  return false;
}

void Prepare() {
  if (wake_read.load() >= 0) return;
  int ends[2];
  if (!MakeInternalPipe(ends, O_NONBLOCK)) return;
  wake_write.store(ends[1]);
  wake_read.store(ends[0]);
}

void MarkBreakPending() {
  break_untaken.store(true, std::memory_order_release);
  if (break_pending.exchange(true)) return;
  const int saved_errno = errno;
  const int descriptor = wake_write.load();
  if (descriptor >= 0) {
    const char byte = 1;
    // The byte is never read: the pipe stays readable for every later wait.
    [[maybe_unused]] ssize_t ignored = ::write(descriptor, &byte, 1);
  }
  errno = saved_errno;
}

bool BreakIsPending() { return break_pending.load(std::memory_order_acquire); }

void MarkBreakTaken() { break_untaken.store(false, std::memory_order_release); }

bool BreakWaitsToBeTaken() { return break_untaken.load(std::memory_order_acquire); }

WaitOutcome WaitUntilReady(int descriptor, short events, int timeout_ms) {
  const int64_t deadline = timeout_ms < 0 ? 0 : NowMs() + timeout_ms;
  for (;;) {
    if (BreakIsPending() && timeout_ms < 0) return WaitOutcome::BreakPending;
    pollfd waits[2] = {{descriptor, events, 0}, {wake_read.load(), POLLIN, 0}};
    // While a break is pending the wake pipe is always readable; a bounded
    // wait then watches the descriptor alone.
    const nfds_t count = BreakIsPending() || waits[1].fd < 0 ? 1 : 2;
    int remaining = -1;
    if (timeout_ms >= 0) {
      const int64_t left = deadline - NowMs();
      if (left <= 0) return WaitOutcome::TimedOut;
      remaining = static_cast<int>(left);
    }
    const int ready = ::poll(waits, count, remaining);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return WaitOutcome::Ready;  // the request itself reports what is wrong
    }
    if (ready == 0) return WaitOutcome::TimedOut;
    if (waits[0].revents != 0) return WaitOutcome::Ready;
  }
}

}  // namespace calshift::posix_wake
