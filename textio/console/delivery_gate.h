// What the console asks before it holds bytes back or delivers them.
//
// The console may gather its bytes for a short while instead of writing
// each operation out at once, but a reader must see the same bytes in the
// same order: whoever owns the other outputs of the run (the channel
// table) answers through this gate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace calshift {

// Where the console stood at a moment of the run: the bytes it held back
// then and its cursor.
struct ConsoleMark {
  size_t held = 0;
  int row = 0;
  int column = 0;
  uint32_t stream_column = 0;
};

// The console as the output's write-out points see it. No delivery comes
// between a write-out point and the failure found at it (every delivery
// hands the output over first), so going back to the point's mark is
// dropping what was written since and putting the cursor back.
class ConsoleCheckpoints {
 public:
  virtual ConsoleMark MarkConsole() = 0;
  virtual void RollBackConsole(const ConsoleMark& mark) = 0;

 protected:
  ~ConsoleCheckpoints() = default;
};

class DeliveryGate {
 public:
  // May console bytes be held back from now on? False while the file checks
  // are still to come, and while a channel could show them early or late
  // (standard output's own file is open on a channel, or a channel writes
  // to a device). A device that is read is no reason: everything held is
  // delivered before each of its reads that would wait.
  virtual bool MayHoldBack() = 0;
  // Called right before held console bytes are delivered: every byte that
  // was written to an output channel before them reaches the host first.
  virtual void CommitOutput() = 0;

 protected:
  ~DeliveryGate() = default;
};

}  // namespace calshift
