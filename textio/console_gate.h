// The delivery gate of a run: lets the console hold its bytes back only
// once the file checks are done, and never while a channel is open on
// standard output's own file or writes to a device. A channel that reads a
// device (a pipe, a FIFO, a terminal) may wait for input that a user sends
// after seeing the console: everything held is delivered before each of its
// reads (LineInput asks the run before it reads). Before held bytes go out,
// the channel table commits what was written to the output before them.
#pragma once

#include <optional>

#include "textio/console/delivery_gate.h"
#include "textio/files/channels.h"
#include "textio/host/host.h"

namespace calshift {

class ConsoleGate final : public DeliveryGate {
 public:
  ConsoleGate(ConsoleHost& host, ChannelTable& channels) : host_(host), channels_(channels) {}
  ConsoleGate(const ConsoleGate&) = delete;
  ConsoleGate& operator=(const ConsoleGate&) = delete;

  // From here on bytes may be held back.
  void FileChecksDone() {
    checks_done_ = true;
    stdout_identity_ = host_.StandardOutputIdentity();
  }

  // Asked once per batch of held bytes, so the walk over the table is rare.
  bool MayHoldBack() override {
    if (!checks_done_) return false;
    for (int number = 1; number <= MAX_CHANNEL_NUMBER; ++number) {
      const Channel* channel = channels_.Lookup(number);
      if (channel == nullptr) continue;
      // A device written to shows its bytes at once; one read from is
      // no reason, since everything held is delivered before each read.
      if (channel->IsCharacterDevice && channel->Mode != ChannelMode::Input) return false;
      if (stdout_identity_ && channel->Identity == stdout_identity_) return false;
    }
    return true;
  }
  void CommitOutput() override { channels_.CommitPendingOutput(); }

 private:
  ConsoleHost& host_;
  ChannelTable& channels_;
  bool checks_done_ = false;
  std::optional<FileIdentity> stdout_identity_;
};

}  // namespace calshift
