// Ordinary lines in a run: the conversion pass's iterations over the lines
// of one input block, made on the lengths and bytes at hand instead of
// through the values and the pool, step by step.
//
// An iteration is ordinary when its physical line is a common line (short,
// ended by CR LF, with data after it in the block) and every value has room
// for what it takes without asking for memory; a continuation is joined
// in PendingLine's own bytes as the pass joins it. The run tests the pool
// once for all its iterations (run_values.h, RunValues::HasHeadroom), so no
// request of one can fail. Such an iteration ends no run and reaches the
// host only in the steps it hands back to the pass, each after the poll
// the pass makes there: an event's dot and a line written across small
// blocks. So the run takes them without polls of its own and without
// keeping the values up to date, and leaves the values, the counters, the
// pool and the reading position at its end exactly as the iterations one
// by one would have left them. It stops before the first iteration that is
// not ordinary, and as soon as a mark is noted, which the pass's next poll
// then takes as it would have taken it there.
#pragma once

#include <string_view>

#include "convert/conversion_state.h"
#include "convert/property_keywords.h"
#include "files/channels.h"
#include "files/line_input.h"
#include "keys/statement_poll.h"
#include "text/text_pool.h"

namespace calshift {

// The steps that a run hands back to the pass: an event's dot and a write
// that crosses into the next small block, each with the poll that the
// pass makes before it and the one after it (where a report or a
// write-out point names the step).
class LogicalLineSteps {
 public:
  // With an event's end written: its dot shown, after its poll, and the
  // poll that comes before PendingLine = LastLine, which the run then
  // makes itself. Neither step reads the values or the counters, and a run
  // that ends in them (a failure, a break) leaves the values it has not
  // stored, which hold their pool space consistently.
  virtual void ShowDotAndPoll() = 0;
  // A line that `rule` writes, the join of a, b and c, that crosses into
  // the next small block: written after the rule's poll, as the pass
  // writes it (a write-out point names that step).
  virtual void WriteAcrossBlocks(PropertyRule rule, std::string_view a, std::string_view b,
                                 std::string_view c) = 0;
  // The poll that follows `rule`'s write in the pass (an event's end has
  // its dot's).
  virtual void PollAfterWrite(PropertyRule rule) = 0;

 protected:
  ~LogicalLineSteps() = default;
};

class OrdinaryLines {
 public:
  // Every argument must outlive this object.
  OrdinaryLines(TextPool& pool, ChannelTable& output, ConversionState& state)
      : pool_(pool), output_(output), s_(state) {}

  // Takes the ordinary iterations from the reading position of `input` on,
  // handing `steps` what it does not make itself.
  // REQUIRES: called at the head of the pass's loop, once an iteration has
  // found data left, with no intermediate result alive beyond the pass's.
  void Take(LineInput::Reader& input, const StatementPoll::Local& poll, LogicalLineSteps& steps);

 private:
  TextPool& pool_;
  ChannelTable& output_;
  ConversionState& s_;
};

}  // namespace calshift
