// Delivery: everything that leaves the program, in the order a reader must
// see it.
//
// Three things leave a run: the console's bytes (standard output), the
// output of the channels that write (a disk file in blocks, a device a byte
// at a time) and the run-end reports. Delivery alone holds what has not
// left yet and decides when it goes:
//   - Console bytes may be held back for at most HOLD_LIMIT, once the file
//     checks are done and while no open channel is standard output's own
//     file or writes to a device (the hold policy, kept up to date as
//     channels open and close). They go at the first clock reading after
//     that, taken every OPERATIONS_PER_CLOCK_READING console operations and
//     between input blocks (DeliverConsoleIfDue), at the first such
//     reading once HOLD_BYTES are held, and always before a
//     report, the key prompt, a pause, a wait for input and the end
//     (BeforeWaiting, WriteReport).
//   - Output to a disk file behaves as if it went to the host in blocks of
//     CHANNEL_BUFFER_SIZE bytes, each when it is full and one more byte
//     follows, and the rest at a length query or the close. Each of those
//     small write-outs is kept as a write-out point: the step that ran and
//     the console as it stood (its held bytes and cursor). The bytes go to
//     the host in blocks of up to the output block size, when that much is
//     due and right before any console byte or report is delivered: a
//     reader never sees console bytes ahead of file output written before
//     them.
//   - When the host takes fewer bytes than it was given, or refuses them,
//     the run fails at the write-out point of the first small block it did
//     not take whole, as that write-out would have failed: that step, the
//     console rolled back to what it had been given then, the file holding
//     what the host took.
// The console writer's cursor is part of what is held: it is the cursor
// after the last console byte handed over, and goes back with the bytes.
//
// Delivery is built right after the host and before everything that
// writes; it ends no run itself. An operation that hands output to the
// host answers with an OutputFailure when the host did not take it, and the
// caller ends the run with it (RunState::FailDelivery).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "run/channel_mode.h"
#include "run/program_step.h"
#include "run/run_errors.h"

namespace calshift {

inline constexpr size_t CHANNEL_BUFFER_SIZE = 512;
// Bytes handed to the host at once, at most, when disk output is due. The
// kernel takes a few large writes into a new file for less than many
// smaller ones; beyond this size no more is gained.
inline constexpr size_t OUTPUT_BLOCK_BYTES = 256 * 1024;
inline constexpr int MAX_CHANNEL_NUMBER = 255;
// Ends the data of a disk file; never written to a character device.
inline constexpr char END_OF_FILE_MARK = 0x1A;
inline constexpr std::chrono::milliseconds HOLD_LIMIT{40};
// Held console bytes also go once this many are held, at the next clock
// reading: a run that shows dots faster than the clock would let through
// holds no more memory for them than this.
inline constexpr size_t HOLD_BYTES = 16 * 1024;
inline constexpr unsigned OPERATIONS_PER_CLOCK_READING = 64;
inline constexpr int WINDOW_LAST_ROW = 24;

// A channel's block starts on a page, as the page cache's pages do. The
// kernel copies between two buffers slowly when they are a few bytes out
// of step: input blocks of 128 KiB that started 16 bytes past a page made
// a whole run nearly 40% slower.
inline constexpr std::align_val_t BLOCK_ALIGNMENT{4096};
struct BlockDelete {
  void operator()(char* block) const { ::operator delete[](block, BLOCK_ALIGNMENT); }
};
using ChannelBlock = std::unique_ptr<char[], BlockDelete>;
// Left uninitialised: no byte is read before it is read in or written.
inline ChannelBlock NewChannelBlock(size_t size) {
  return ChannelBlock(new (BLOCK_ALIGNMENT) char[size]);
}

// The console writer's cursor: rows 1 to WINDOW_LAST_ROW and columns 1 to
// W + 1 on the screen (W + 1: the row is full, its line end still owed),
// the column the stream target has reached.
struct ConsoleCursor {
  int row = WINDOW_LAST_ROW;
  int column = 1;
  uint32_t stream_column = 1;
};

// How a hand-over to the host that did not go through ends the run.
struct OutputFailure {
  // The host gave up for a pending break: the run ends through it.
  bool is_break = false;
  RunError error{};
  // The step of the write-out point where the failure strikes; none when it
  // strikes in the step running now.
  std::optional<ProgramStep> step;
};
using MaybeFailure = std::optional<OutputFailure>;

// What the hold policy and the output need to know of a channel as it opens.
struct OpenedChannel {
  ChannelMode mode = ChannelMode::Input;  // Append on a device is Output
  bool character_device = false;
  std::optional<FileIdentity> identity;
  HostHandle handle = -1;
  // A disk file opened for output: its old content goes at the first
  // write-out or the close.
  bool truncate_pending = false;
};

// The output side of one channel that writes. Owned by Delivery; a
// pointer to it stays valid from ChannelOpened until ChannelClosed of its
// number. Only the line a channel table writes inline uses it directly.
class OutputStage {
 public:
  OutputStage() = default;
  OutputStage(const OutputStage&) = delete;
  OutputStage& operator=(const OutputStage&) = delete;

  // Room for `count` more bytes of a disk file inside the small block being
  // filled, so that no write-out point falls among them: their place, which
  // the caller fills at once. Null otherwise (a device, or a block boundary
  // inside them).
  [[gnu::always_inline]] char* ReserveInBlock(size_t count) {
    if (write_count_ + count > fill_limit_) return nullptr;
    char* at = block_.get() + write_count_;
    write_count_ += count;
    return at;
  }
  // The host took fewer bytes than it was given: the handle is closed, and
  // the channel counts as closed from then on.
  bool lost() const { return lost_; }

 private:
  friend class Delivery;

  // A small-block write-out that has not reached the host yet.
  struct WriteOutPoint {
    ProgramStep step;
    size_t console_held;
    ConsoleCursor console_cursor;
  };

  bool open_ = false;
  bool writes_ = false;  // open for Output or Append
  bool device_ = false;
  bool lost_ = false;
  // Kept up to date by Delivery: this channel forbids holding console bytes.
  bool forbids_hold_ = false;
  bool truncate_pending_ = false;
  ChannelMode mode_ = ChannelMode::Input;
  HostHandle handle_ = -1;  // the channel table's; closed here only when lost
  std::optional<FileIdentity> identity_;
  ChannelBlock block_;
  size_t block_size_ = 0;
  // block_[0, due_count_) is output that small-block write-outs would have
  // handed over already, one write_outs_ entry per CHANNEL_BUFFER_SIZE
  // bytes; block_[due_count_, write_count_) fills the current small block.
  // On a device block_[0, write_count_) waits for the line's end.
  size_t write_count_ = 0;
  size_t due_count_ = 0;
  std::vector<WriteOutPoint> write_outs_;
  // Where the small block being filled ends, due_count_ + CHANNEL_BUFFER_SIZE;
  // 0 on a device, without a block and once lost, so that no line is copied
  // inline there.
  size_t fill_limit_ = 0;
  void SetDue(size_t due) {
    due_count_ = due;
    fill_limit_ = device_ || lost_ ? 0 : due + CHANNEL_BUFFER_SIZE;
  }
};

class Delivery {
 public:
  // `host` must outlive this Delivery.
  explicit Delivery(Host& host, size_t output_block_bytes = OUTPUT_BLOCK_BYTES)
      : host_(host), output_block_bytes_(output_block_bytes) {}
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

  // --- The console ---------------------------------------------------------
  // The console chose its target: the cursor it starts at, and whether
  // reports show the code page 850 glyphs (a terminal whose locale is
  // UTF-8).
  void ConsoleStarted(ConsoleCursor cursor, bool reports_show_glyphs) {
    cursor_ = cursor;
    reports_show_glyphs_ = reports_show_glyphs;
  }
  // The cursor after the last console byte handed over.
  const ConsoleCursor& console_cursor() const { return cursor_; }
  // One console operation's bytes and the cursor after them, laid out
  // straight after the bytes held: `lay_out(held, cursor)` appends them to
  // *held, which it may use only while it runs, and returns the cursor
  // after them. Nothing goes to the host yet.
  template <typename LayOut>
  [[gnu::always_inline]] void TakeConsoleLaidOut(LayOut&& lay_out) {
    cursor_ = lay_out(&held_, cursor_);
  }
  // The end of a console operation: its bytes are delivered, or held by the
  // hold policy.
  [[nodiscard]] MaybeFailure EndConsoleOperation() {
    // The common case, inline: bytes held already, no clock reading due.
    if (holding_ && ++operations_held_ % OPERATIONS_PER_CLOCK_READING != 0) [[likely]] {
      return std::nullopt;
    }
    return EndConsoleOperationSlow();
  }
  // Delivers the console bytes once the oldest has waited HOLD_LIMIT.
  [[nodiscard]] MaybeFailure DeliverConsoleIfDue() {
    if (holding_ && Clock::now() - held_since_ >= HOLD_LIMIT) return DeliverConsole();
    return std::nullopt;
  }
  // Before the run may wait (a read that waits, a pause, the closing of the
  // channels): the output due so far reaches the host, then every console
  // byte held.
  [[nodiscard]] MaybeFailure BeforeWaiting() {
    if (MaybeFailure failure = CommitDue()) return failure;
    return DeliverConsole();
  }

  // --- Reports -------------------------------------------------------------
  // The bytes of a report, written after everything held, by the glyph rule
  // of the console (their own line ends act as they are).
  [[nodiscard]] MaybeFailure WriteReport(std::string_view bytes);
  // A report wrote a line end of its own: the console's cursor goes to
  // column 1 of the next row, or stays on the last row of the window.
  void MarkLineEnd() {
    cursor_.column = 1;
    if (cursor_.row < WINDOW_LAST_ROW) ++cursor_.row;
  }

  // --- The hold policy -----------------------------------------------------
  // From here on console bytes may be held, while no channel forbids it.
  void FileChecksDone();
  // A channel opened under `number`: the stage of a channel that writes,
  // null for one that reads. The stage has no block yet.
  OutputStage* ChannelOpened(int number, const OpenedChannel& channel);
  // Gives a stage its block of `size` bytes (throws std::bad_alloc). A stage
  // without one still cuts its file at the close.
  void MakeBlock(OutputStage& stage, size_t size) {
    stage.block_ = NewChannelBlock(size);
    stage.block_size_ = size;
    stage.SetDue(0);
  }
  // Its output is gone (written out, or not) and the handle is the table's
  // to close; nothing happens for a number that is not open here.
  void ChannelClosed(int number);

  // --- Channel output ------------------------------------------------------
  // Adds bytes to a channel's output; `step` is the step running, kept at
  // every write-out point the bytes pass.
  [[nodiscard]] MaybeFailure AddOutput(OutputStage& stage, std::string_view bytes,
                                       const ProgramStep& step) {
    return stage.device_ ? AddToDevice(stage, bytes) : AddToFile(stage, bytes, step);
  }
  // A line ended: a device's waiting bytes go to the host.
  [[nodiscard]] MaybeFailure EndLine(OutputStage& stage) {
    return stage.device_ ? WriteOutDevice(stage) : std::nullopt;
  }
  // Hands the host every output byte that small-block write-outs would have
  // handed over by now.
  [[nodiscard]] MaybeFailure CommitDue() {
    if (!output_due_) return std::nullopt;
    return CommitAllDue();
  }
  // The write-out of a length query or a close: every waiting byte of a
  // disk file, a pending cut included.
  [[nodiscard]] MaybeFailure WriteOutWhole(OutputStage& stage) {
    return stage.device_ ? std::nullopt : WriteOut(stage, true);
  }

 private:
  friend struct DeliveryInternal;
  using Clock = std::chrono::steady_clock;

  [[nodiscard]] MaybeFailure DeliverConsole();
  [[nodiscard]] MaybeFailure EndConsoleOperationSlow();
  bool MayHold() const { return checks_done_ && forbidding_ == 0; }
  void UpdateHoldPolicy(OutputStage& entry);
  [[nodiscard]] MaybeFailure AddToFile(OutputStage& stage, std::string_view bytes,
                                       const ProgramStep& step);
  [[nodiscard]] MaybeFailure AddToDevice(OutputStage& stage, std::string_view bytes);
  [[nodiscard]] MaybeFailure CommitAllDue();
  // Hands the due bytes to the host, or with `whole` all waiting bytes.
  [[nodiscard]] MaybeFailure WriteOut(OutputStage& stage, bool whole);
  [[nodiscard]] MaybeFailure WriteOutDevice(OutputStage& stage);
  // Hands the first `count` bytes to the host; *accepted: how many it took.
  HostAnswer HandOver(OutputStage& stage, size_t count, size_t* accepted);
  // The failure of the byte at `offset`: at the write-out point of its small
  // block, with the console rolled back to it, or, past them all, now.
  OutputFailure FailAt(OutputStage& stage, size_t offset, HostAnswer answer);
  // The host did not take the bytes: the handle is closed now.
  void Lose(OutputStage& stage);
  // The host gave up on a write for a pending break: the stage is lost, and
  // the run ends through the break.
  OutputFailure BrokenOff(OutputStage& stage);

  Host& host_;
  const size_t output_block_bytes_;

  // The console's held bytes, their age, and the cursor after them.
  std::string held_;
  bool holding_ = false;  // held_ holds bytes of an earlier operation
  Clock::time_point held_since_{};
  unsigned operations_held_ = 0;  // since the bytes were first held
  ConsoleCursor cursor_;
  bool reports_show_glyphs_ = false;

  // The hold policy.
  bool checks_done_ = false;
  std::optional<FileIdentity> stdout_identity_;
  int forbidding_ = 0;  // open channels whose forbids_hold_ is set

  // Some stage has due output; a commit without costs one test.
  bool output_due_ = false;
  std::array<OutputStage, MAX_CHANNEL_NUMBER + 1> stages_;
};

}  // namespace calshift
