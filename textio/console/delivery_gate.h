// What the console asks before it holds bytes back or delivers them.
//
// The console may gather its bytes for a short while instead of writing
// each operation out at once, but a reader must see the same bytes in the
// same order: whoever owns the other outputs of the run (the channel
// table) answers through this gate.
#pragma once

namespace calshift {

class DeliveryGate {
 public:
  // May console bytes be held back from now on? False while the file checks
  // are still to come, and while a channel could show them early or late
  // (standard output's own file is open on a channel, or a channel reads a
  // device that may wait for input).
  virtual bool MayHoldBack() = 0;
  // Called right before held console bytes are delivered: every byte that
  // was written to an output channel before them reaches the host first.
  virtual void CommitOutput() = 0;

 protected:
  ~DeliveryGate() = default;
};

}  // namespace calshift
