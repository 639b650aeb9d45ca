// Line input: reading a channel open for input as physical lines.
//
// The line rules are line_scan.h's; nothing is trimmed.
// A disk file is read in blocks of INPUT_BLOCK_BYTES, a FIFO, pipe or
// socket in blocks of what is there, a terminal or serial line a byte at a
// time. A line is charged to the text pool as it is assembled in pieces of
// LINE_PIECE_SIZE bytes (about twice its length at the end), so a line too
// long for the pool ends the run with 14. A short line that lies whole in
// the block, its line end included, is handed out as a view into the block
// (text_value.h says how values keep such bytes); any other is assembled in
// a storage slot of the pool. Before the block is refilled or freed, the
// values that view it are pinned.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "files/channels.h"
#include "files/line_scan.h"
#include "text/text_value.h"

namespace calshift {

// A line the reader has looked at without reading it: its bytes, and where
// the next line begins.
struct PeekedLine {
  std::string_view bytes;
  size_t next = 0;
};

class LineInput {
 public:
  // Every argument must outlive the LineInput.
  LineInput(FileHost& host, RunState& run, Delivery& delivery, ChannelTable& channels,
            TextPool& pool)
      : host_(host), run_(run), delivery_(delivery), channels_(channels), pool_(pool) {}

  // The next physical line without its line end, as an intermediate
  // result. Ends the run with 52 (no such channel), 62 (no data left, or
  // the channel is not open for input), 14, or a read failure.
  Temporary ReadLine(int number);
  // True when no byte of data remains. Ends the run with 52 or 54.
  bool AtEndOfFile(int number) {
    Channel& channel = channels_.Require(number);
    if (channel.Mode != ChannelMode::Input) [[unlikely]] FailNotInput();
    return AtEnd(channel);
  }

  // One channel's lines, for a caller that reads them all: the channel is
  // found and checked by the first call, as by the calls above, and then
  // read without looking it up again. The reader's calls, and the line
  // read (ReadLineFrom, TakeShortLine) they go through, are forced inline:
  // they run for every line, and a compiler that judges them too large for
  // the reading loop calls out to each one (clang did, and a run took a
  // third longer).
  // REQUIRES: the channel stays open while the reader is used.
  class Reader {
   public:
    Reader(LineInput& input, int number) : input_(input), number_(number) {}

    [[gnu::always_inline]] bool AtEndOfFile() {
      if (channel_ != nullptr) [[likely]] {
        return input_.AtEnd(*channel_);
      }
      return Found(input_.AtEndOfFile(number_));
    }
    [[gnu::always_inline]] Temporary ReadLine() {
      if (channel_ != nullptr) [[likely]] {
        return input_.ReadLineFrom(*channel_);
      }
      return Found(input_.ReadLine(number_));
    }

    // The next line, when it is shorter than a piece, lies whole in the
    // block with its CR LF, and has a byte of data after it there: its
    // bytes (as ReadLine would deliver them) and where the next begins,
    // into *line, without reading it. False otherwise, and always before
    // the first call above. A caller that takes the line moves past it with
    // SkipPeeked before anything else reads the channel; the end test would
    // then find data.
    [[gnu::always_inline]] bool PeekFollowedLine(PeekedLine* line) {
      if (channel_ == nullptr) return false;
      return input_.PeekFollowedLine(*channel_, line);
    }
    void SkipPeeked(const PeekedLine& line) { channel_->input.position_ = line.next; }

    // The bytes of the block not read yet, [*start, *end), and whether the
    // channel is a character device, for a caller that takes a run of the
    // common lines itself (convert/ordinary_lines.h). False, with nothing
    // set, before the first call above and once the data have ended.
    [[gnu::always_inline]] bool UnreadBlock(const char** start, const char** end,
                                            bool* character_device) const {
      if (channel_ == nullptr || channel_->input.end_reached_) return false;
      const ChannelInput& in = channel_->input;
      *start = in.block_.get() + in.position_;
      *end = in.block_.get() + in.count_;
      *character_device = channel_->IsCharacterDevice;
      return true;
    }
    // Moves past the lines such a caller took: `next` lies in the bytes
    // UnreadBlock gave, and begins a line.
    void MoveTo(const char* next) {
      channel_->input.position_ = static_cast<size_t>(next - channel_->input.block_.get());
    }

   private:
    // Passes on the result of the first call by number, which has found and
    // checked the channel; later calls read it directly.
    template <typename Result>
    Result Found(Result result) {
      channel_ = &input_.channels_.Require(number_);
      return result;
    }

    LineInput& input_;
    int number_;
    Channel* channel_ = nullptr;
  };

 private:
  // Delivers the next byte into *byte, or returns false at the end.
  bool ReadByte(Channel& channel, char* byte) {
    ChannelInput& in = channel.input;
    if (in.end_reached_) return false;
    if (in.position_ == in.count_ && !FillBuffer(channel)) return false;
    char next = in.block_[in.position_++];
    if (LineScan(channel.IsCharacterDevice).EndsData(next)) {
      --in.position_;  // the mark stays unread
      in.end_reached_ = true;
      return false;
    }
    *byte = next;
    return true;
  }
  // Gives back the byte ReadByte delivered last.
  static void UnreadByte(Channel& channel) { --channel.input.position_; }
  // The common line at the reading position, unless the data have ended.
  [[gnu::always_inline]] static ShortLine NextShortLine(const Channel& channel,
                                                        const LineScan& scan) {
    const ChannelInput& in = channel.input;
    if (in.end_reached_) return {};
    return ScanShortLine(in.block_.get(), in.position_, in.count_, scan);
  }
  // The common line is read as the general rules would read it, in one go,
  // and handed out in *line as a view into the block. False, with nothing
  // read, for any other line.
  [[gnu::always_inline]] bool TakeShortLine(Channel& channel, Temporary* line) {
    const LineScan scan(channel.IsCharacterDevice);
    const ShortLine short_line = NextShortLine(channel, scan);
    if (!short_line.found()) return false;
    ChannelInput& in = channel.input;
    in.position_ = static_cast<size_t>(short_line.next() - in.block_.get());
    if (short_line.ends_data(scan)) in.end_reached_ = true;
    const std::string_view bytes = short_line.bytes();
    const auto length = static_cast<int32_t>(bytes.size());
    // Charged once the line is there, as the piece rules charge it.
    pool_.TakeTemporary(length);
    if (length != 0) *line = Temporary::ViewOfBlock(pool_, bytes.data(), length);
    return true;
  }
  // The common line ended by CR LF, with a byte of data after it.
  [[gnu::always_inline]] static bool PeekFollowedLine(const Channel& channel, PeekedLine* line) {
    const LineScan scan(channel.IsCharacterDevice);
    const ShortLine short_line = NextShortLine(channel, scan);
    if (!short_line.found() || !short_line.followed(scan)) return false;
    line->bytes = short_line.bytes();
    line->next = static_cast<size_t>(short_line.next() - channel.input.block_.get());
    return true;
  }
  // The end test and the line of a channel known to be open for input.
  bool AtEnd(Channel& channel) {
    char byte;
    if (!ReadByte(channel, &byte)) return true;
    UnreadByte(channel);
    return false;
  }
  [[gnu::always_inline]] Temporary ReadLineFrom(Channel& channel) {
    Temporary line;
    if (TakeShortLine(channel, &line)) [[likely]] {
      return line;
    }
    return ReadAssembled(channel);
  }
  // Any other line, assembled in a storage slot by the line rules.
  Temporary ReadAssembled(Channel& channel);
  bool FillBuffer(Channel& channel);
  [[noreturn]] void FailNotInput();

  FileHost& host_;
  RunState& run_;
  Delivery& delivery_;
  ChannelTable& channels_;
  TextPool& pool_;
};

}  // namespace calshift
