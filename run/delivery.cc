#include "run/delivery.h"

#include <algorithm>
#include <cstring>

#include "run/channel_failures.h"
#include "run/cp850_glyphs.h"

namespace calshift {

MaybeFailure Delivery::EndConsoleOperationSlow() {
  // Holding: the clock is read every few operations only (a progress dot
  // costs less than a reading); the reads between input blocks check it as
  // well.
  if (holding_) return held_.size() >= HOLD_BYTES ? DeliverConsole() : DeliverConsoleIfDue();
  if (held_.empty()) return std::nullopt;
  if (!MayHold()) return DeliverConsole();
  holding_ = true;
  held_since_ = Clock::now();
  operations_held_ = 0;
  return std::nullopt;
}

MaybeFailure Delivery::DeliverConsole() {
  holding_ = false;
  if (held_.empty()) return std::nullopt;
  // File output written before these bytes reaches the host first.
  if (MaybeFailure failure = CommitDue()) return failure;
  host_.WriteStandardOutput(held_);
  held_.clear();
  return std::nullopt;
}

MaybeFailure Delivery::WriteReport(std::string_view bytes) {
  if (MaybeFailure failure = DeliverConsole()) return failure;
  if (!reports_show_glyphs_) {
    host_.WriteStandardOutput(bytes);
    return std::nullopt;
  }
  std::string shown;
  for (char byte : bytes) {
    const uint8_t code = static_cast<uint8_t>(byte);
    if (code < 0x20) {
      shown += byte;
    } else if (code >= 0x7F) {
      AppendGlyphUtf8(shown, code);
    } else {
      shown += byte;
    }
  }
  host_.WriteStandardOutput(shown);
  return std::nullopt;
}

void Delivery::FileChecksDone() {
  checks_done_ = true;
  stdout_identity_ = host_.StandardOutputIdentity();
  for (OutputStage& stage : stages_) {
    if (stage.open_) UpdateHoldPolicy(stage);
  }
}

void Delivery::UpdateHoldPolicy(OutputStage& stage) {
  // A device written to shows its bytes at once; one read from is no
  // reason, since everything held is delivered before each read that
  // would wait.
  const bool forbids =
      stage.open_ && ((stage.device_ && stage.writes_) ||
                      (checks_done_ && stdout_identity_ && stage.identity_ == stdout_identity_));
  if (forbids != stage.forbids_hold_) {
    forbidding_ += forbids ? 1 : -1;
    stage.forbids_hold_ = forbids;
  }
}

OutputStage* Delivery::ChannelOpened(int number, const OpenedChannel& channel) {
  OutputStage& stage = stages_[static_cast<size_t>(number)];
  stage.open_ = true;
  stage.writes_ = channel.mode != ChannelMode::Input;
  stage.device_ = channel.character_device;
  stage.lost_ = false;
  stage.truncate_pending_ = channel.truncate_pending;
  stage.mode_ = channel.mode;
  stage.handle_ = channel.handle;
  stage.identity_ = channel.identity;
  stage.write_count_ = stage.due_count_ = 0;
  stage.fill_limit_ = 0;  // until the stage has its block
  stage.write_outs_.clear();
  stage.block_.reset();
  stage.block_size_ = 0;
  UpdateHoldPolicy(stage);
  return stage.writes_ ? &stage : nullptr;
}

void Delivery::ChannelClosed(int number) {
  if (number < 1 || number > MAX_CHANNEL_NUMBER) return;
  OutputStage& stage = stages_[static_cast<size_t>(number)];
  if (!stage.open_) return;
  stage.open_ = false;
  UpdateHoldPolicy(stage);
  stage.block_.reset();
  stage.block_size_ = 0;
  stage.write_count_ = 0;
  stage.SetDue(0);
  stage.write_outs_.clear();
  stage.write_outs_.shrink_to_fit();
}

OutputFailure Delivery::BrokenOff(OutputStage& stage) {
  Lose(stage);
  OutputFailure failure;
  failure.is_break = true;
  return failure;
}

void Delivery::Lose(OutputStage& stage) {
  stage.lost_ = true;
  stage.write_count_ = 0;
  stage.SetDue(0);
  stage.write_outs_.clear();
  host_.Close(stage.handle_);
}

MaybeFailure Delivery::AddToFile(OutputStage& stage, std::string_view bytes,
                                 const ProgramStep& step) {
  while (!bytes.empty()) {
    size_t filled = stage.write_count_ - stage.due_count_;
    if (filled == CHANNEL_BUFFER_SIZE) {
      // Here the small block goes out.
      stage.write_outs_.push_back({step, held_.size(), cursor_});
      stage.SetDue(stage.write_count_);
      output_due_ = true;
      filled = 0;
      if (stage.due_count_ >= output_block_bytes_) {
        if (MaybeFailure failure = WriteOut(stage, false)) return failure;
      }
    }
    size_t n = std::min(CHANNEL_BUFFER_SIZE - filled, bytes.size());
    std::memcpy(stage.block_.get() + stage.write_count_, bytes.data(), n);
    stage.write_count_ += n;
    bytes.remove_prefix(n);
  }
  return std::nullopt;
}

MaybeFailure Delivery::AddToDevice(OutputStage& stage, std::string_view bytes) {
  for (char byte : bytes) {
    if (byte == END_OF_FILE_MARK) continue;
    if (stage.write_count_ == stage.block_size_) {
      if (MaybeFailure failure = WriteOutDevice(stage)) return failure;
    }
    stage.block_[stage.write_count_++] = byte;
  }
  return std::nullopt;
}

MaybeFailure Delivery::CommitAllDue() {
  output_due_ = false;
  for (OutputStage& stage : stages_) {
    if (stage.open_ && !stage.lost_ && stage.due_count_ > 0) {
      if (MaybeFailure failure = WriteOut(stage, false)) return failure;
    }
  }
  return std::nullopt;
}

OutputFailure Delivery::FailAt(OutputStage& stage, size_t offset, HostAnswer answer) {
  OutputFailure failure;
  failure.error = ChannelFailureNumber(ChannelStep::WriteOut, stage.mode_, false, answer);
  const size_t block = offset / CHANNEL_BUFFER_SIZE;
  if (block < stage.write_outs_.size()) {
    // No delivery came between the write-out point and now (every delivery
    // hands the output over first): going back to it is dropping the
    // console bytes given since and putting the cursor back.
    const OutputStage::WriteOutPoint& point = stage.write_outs_[block];
    failure.step = point.step;
    if (point.console_held < held_.size()) held_.resize(point.console_held);
    cursor_ = point.console_cursor;
  }
  return failure;
}

MaybeFailure Delivery::WriteOut(OutputStage& stage, bool whole) {
  const size_t count = whole ? stage.write_count_ : stage.due_count_;
  if (stage.truncate_pending_ && (whole || !stage.write_outs_.empty())) {
    stage.truncate_pending_ = false;
    HostAnswer answer = host_.Truncate(stage.handle_);
    if (answer != HostAnswer::Ok) {
      OutputFailure failure = FailAt(stage, 0, answer);
      // The write-out stopped before its block went; that block still
      // waits (the close hands it over), nothing after it was ever added.
      if (!stage.write_outs_.empty()) stage.write_count_ = CHANNEL_BUFFER_SIZE;
      stage.SetDue(0);
      stage.write_outs_.clear();
      return failure;
    }
  }
  if (count == 0) return std::nullopt;
  size_t accepted = 0;
  HostAnswer answer = HandOver(stage, count, &accepted);
  if (answer == HostAnswer::Ok && accepted == count) {
    size_t rest = stage.write_count_ - count;
    std::memmove(stage.block_.get(), stage.block_.get() + count, rest);
    stage.write_count_ = rest;
    stage.SetDue(0);
    stage.write_outs_.clear();
    return std::nullopt;
  }
  // The file keeps what the host accepted; a pending break ends the run.
  if (answer == HostAnswer::Interrupted) return BrokenOff(stage);
  bool short_count = answer == HostAnswer::Ok || answer == HostAnswer::FewerBytesAccepted;
  OutputFailure failure =
      FailAt(stage, accepted, short_count ? HostAnswer::FewerBytesAccepted : answer);
  // Nothing after the failed block would ever have been written.
  stage.write_count_ = 0;
  stage.SetDue(0);
  stage.write_outs_.clear();
  // The file keeps what the host accepted; the channel is gone.
  if (short_count) Lose(stage);
  return failure;
}

HostAnswer Delivery::HandOver(OutputStage& stage, size_t count, size_t* accepted) {
  const char* bytes = stage.block_.get();
  HostAnswer answer = host_.Write(stage.handle_, bytes, count, accepted);
  // Small-block write-outs would have handed the bytes over a block at a
  // time. When the host did not take a larger call whole, and stopped
  // where a small block begins, it is given the rest so, block by block,
  // until one is not taken whole: the failure is then that block's, as it
  // would have been.
  if (count <= CHANNEL_BUFFER_SIZE) return answer;
  while (!(answer == HostAnswer::Ok && *accepted == count) &&
         answer != HostAnswer::Interrupted && *accepted % CHANNEL_BUFFER_SIZE == 0) {
    const size_t block = std::min(CHANNEL_BUFFER_SIZE, count - *accepted);
    size_t taken = 0;
    answer = host_.Write(stage.handle_, bytes + *accepted, block, &taken);
    *accepted += taken;
    if (answer != HostAnswer::Ok || taken != block) break;
  }
  return answer;
}

MaybeFailure Delivery::WriteOutDevice(OutputStage& stage) {
  if (stage.write_count_ == 0) return std::nullopt;
  size_t waiting = stage.write_count_;
  size_t accepted = 0;
  HostAnswer answer = host_.Write(stage.handle_, stage.block_.get(), waiting, &accepted);
  stage.write_count_ = 0;
  if (answer == HostAnswer::Ok && accepted == waiting) return std::nullopt;
  // The device keeps what the host accepted; the rest waited for a reader.
  if (answer == HostAnswer::Interrupted) return BrokenOff(stage);
  bool short_count = answer == HostAnswer::Ok || answer == HostAnswer::FewerBytesAccepted;
  OutputFailure failure;
  failure.error = ChannelFailureNumber(ChannelStep::WriteOut, stage.mode_, true,
                                       short_count ? HostAnswer::FewerBytesAccepted : answer);
  if (short_count) Lose(stage);
  return failure;
}

}  // namespace calshift
