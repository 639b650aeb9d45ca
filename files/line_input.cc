#include "files/line_input.h"

#include <cstring>
#include <utility>

#include "run/channel_failures.h"
#include "run/run_errors.h"
#include "run/run_state.h"

namespace calshift {
namespace {

// Charges a line to the pool the way it is assembled: the first full piece
// becomes an intermediate result, each later one is joined to it, and the
// end joins the rest (with a closing NUL) before the line's own copy is made.
// A line cut short (the text space ran out, a break, a memory shortage)
// gives back what it holds, so the pool's account stays that of what lives.
class LineCharge {
 public:
  LineCharge(TextPool& pool, RunState& run) : pool_(pool), run_(run) {}
  LineCharge(const LineCharge&) = delete;
  LineCharge& operator=(const LineCharge&) = delete;
  ~LineCharge() { pool_.ReleaseTemporary(assembled_); }

  void Grow(size_t count) {
    length_ += static_cast<int32_t>(count);
    while (length_ - assembled_ >= LINE_PIECE_SIZE) Join(assembled_ + LINE_PIECE_SIZE);
  }

  // Leaves exactly one intermediate result of the line's length charged,
  // which the caller's Temporary then owns.
  void Finish() {
    if (assembled_ != 0) {
      Join(length_ + 1);
      pool_.TakeTemporary(length_);
      pool_.ReleaseTemporary(assembled_);
      assembled_ = 0;
      return;
    }
    pool_.TakeTemporary(length_);
  }

 private:
  // Concatenate of the assembled result with a piece: made, then the old
  // result released.
  void Join(int32_t joined) {
    if (joined > MAX_TEXT_LENGTH) run_.RaiseRunError(RunError::IllegalFunctionCall);
    pool_.TakeTemporary(joined);
    pool_.ReleaseTemporary(assembled_);
    assembled_ = joined;
  }

  TextPool& pool_;
  RunState& run_;
  int32_t length_ = 0;
  int32_t assembled_ = 0;  // the intermediate result charged now, if any
};

// A storage slot that goes back to the pool unless it was handed on.
class SlotGuard {
 public:
  SlotGuard(TextPool& pool, int slot) : pool_(pool), slot_(slot) {}
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;
  ~SlotGuard() {
    if (slot_ >= 0) pool_.FreeSlot(slot_);
  }
  int number() const { return slot_; }
  int Release() { return std::exchange(slot_, -1); }

 private:
  TextPool& pool_;
  int slot_;
};

}  // namespace

bool LineInput::FillBuffer(Channel& channel) {
  // A device may keep the program waiting: the output written so far is
  // in the file meanwhile, and the console shows all it was given. A
  // device whose bytes are there already is read as a block of a file is.
  if (channel.IsCharacterDevice && host_.ReadWouldWait(channel.Handle)) {
    run_.Check(delivery_.BeforeWaiting());
  } else {
    // The console may have held its bytes long enough. Checking here, and
    // every few console operations, keeps the statement poll free of the
    // clock.
    run_.Check(delivery_.DeliverConsoleIfDue());
  }
  // Values that view the block are about to lose it.
  pool_.PinBorrowedBytes();
  ChannelInput& in = channel.input;
  size_t delivered = 0;
  const size_t block = in.small_reads_ ? CHANNEL_BUFFER_SIZE : in.block_size_;
  HostAnswer answer = host_.Read(channel.Handle, in.block_.get(), block, &delivered);
  // A reader of small blocks would have asked for one block here, which
  // the host may give where it refused the larger read; it reads so from
  // now on, and meets a failure in the block it would have met it in.
  if (answer != HostAnswer::Ok && answer != HostAnswer::Interrupted &&
      block > CHANNEL_BUFFER_SIZE) {
    in.small_reads_ = true;
    answer = host_.Read(channel.Handle, in.block_.get(), CHANNEL_BUFFER_SIZE, &delivered);
  }
  // A pending break reaches a line that never ends between two blocks.
  if (answer == HostAnswer::Interrupted) run_.BreakRun();
  if (answer != HostAnswer::Ok) {
    run_.RaiseRunError(ChannelFailureNumber(ChannelStep::Read, channel.Mode,
                                            channel.IsCharacterDevice, answer));
  }
  if (delivered == 0) {
    in.end_reached_ = true;
    return false;
  }
  in.count_ = delivered;
  in.position_ = 0;
  return true;
}

void LineInput::FailNotInput() { run_.RaiseRunError(RunError::BadFileMode); }

Temporary LineInput::ReadLine(int number) {
  Channel& channel = channels_.Require(number);
  if (channel.Mode != ChannelMode::Input) run_.RaiseRunError(RunError::InputPastEnd);
  return ReadLineFrom(channel);
}

Temporary LineInput::ReadAssembled(Channel& channel) {
  char byte;
  if (!ReadByte(channel, &byte)) run_.RaiseRunError(RunError::InputPastEnd);

  SlotGuard slot(pool_, pool_.AcquireSlot());
  ByteBuffer& line = pool_.Slot(slot.number());
  LineCharge charge(pool_, run_);
  auto append = [&](const char* bytes, size_t count) {
    charge.Grow(count);
    size_t at = line.size();
    line.resize(at + count);
    std::memcpy(line.data() + at, bytes, count);
  };

  bool have = true;  // `byte` holds a byte not yet handled
  while (have) {
    if (byte == CR) {
      char next;
      if (ReadByte(channel, &next) && next != LF) UnreadByte(channel);
      break;
    }
    if (byte == LF) {
      do {
        append(&byte, 1);
        have = ReadByte(channel, &byte);
      } while (have && byte == LF);
      if (have && byte == CR) {
        append(&byte, 1);
        have = ReadByte(channel, &byte);
      }
      continue;
    }
    if (byte != NUL) {
      // This byte and the ordinary bytes that follow it in the buffer are
      // appended in one go.
      ChannelInput& in = channel.input;
      const char* run = in.block_.get() + in.position_ - 1;
      const char* end = in.block_.get() + in.count_;
      const char* stop = LineScan(channel.IsCharacterDevice).OrdinaryRunEnd(run + 1, end);
      append(run, static_cast<size_t>(stop - run));
      in.position_ = static_cast<size_t>(stop - in.block_.get());
    }
    have = ReadByte(channel, &byte);
  }

  charge.Finish();
  return Temporary::FromSlot(pool_, slot.Release());
}

}  // namespace calshift
