// The printer part of PosixHost: the first printer, for the echo of screen
// output.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/host_answers.h"
#include "host/host_posix.h"

namespace calshift {

HostAnswer PosixHost::OpenPrinter() {
  if (printer_ >= 0) return HostAnswer::Ok;
  const int descriptor = ::open("/dev/lp0", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return ClassifyErrno(errno, {HostOperation::OpeningDevice});
  printer_ = descriptor;
  return HostAnswer::Ok;
}

HostAnswer PosixHost::WritePrinter(std::string_view bytes) {
  if (printer_ < 0) return HostAnswer::UnitNotRecognised;
  while (!bytes.empty()) {
    const ssize_t count = ::write(printer_, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return ClassifyErrno(errno, {HostOperation::Writing});
    if (count == 0) return HostAnswer::FewerBytesAccepted;
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return HostAnswer::Ok;
}

void PosixHost::ClosePrinter() {
  if (printer_ < 0) return;
  ::close(printer_);
  printer_ = -1;
}

}  // namespace calshift
