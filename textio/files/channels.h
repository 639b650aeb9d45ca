// File channels: files and devices opened under a number from 1 to 255.
//
// The ChannelTable owns every open channel and its host handle. Each
// record takes its space from the text pool (544 bytes plus its full
// name, rounded up to even) and gives it back when closed.
//
// Output to a disk file behaves as if it went to the host in blocks of
// CHANNEL_BUFFER_SIZE bytes, each when it is full and one more byte follows,
// and the rest at a length query or the close. Those write-outs are kept as
// write-out points (the step running and the console's length at each),
// while the bytes go to the host in blocks of up to OUTPUT_BLOCK_BYTES:
// when that much is due, before the console delivers, before a report,
// a pause or a read that may wait, and at a length query or the close. When
// the host takes fewer bytes than it was given, or refuses them, the run
// fails at the write-out point of the first small block it did not take
// whole, as that write-out would have failed: that step, the console cut
// back to what it had been given then, the file holding what the host took.
// A character device is written a byte at a time.
//
// Every failure ends the run through RunState with the number that the
// table in channel_failures.cc gives for the host's answer (FailFor); an
// answer Interrupted ends it through the break instead. The channel on
// which a failure happened stays in the table (to be closed with the
// others at the end), except after a write-out that lacked space, a
// refused switch to raw transfer, a failure while closing, and a failure
// while an append open searched its file: those are closed at once.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/console/delivery_gate.h"
#include "textio/files/channel_failures.h"
#include "textio/files/channel_mode.h"
#include "textio/files/file_names.h"
#include "textio/host/host.h"
#include "textio/run/run_errors.h"
#include "textio/run/run_state.h"
#include "textio/text/text_value.h"

namespace calshift {

class RunState;

inline constexpr size_t CHANNEL_BUFFER_SIZE = 512;
// Bytes handed to the host at once, at most, when disk output is due. The
// kernel takes a few large writes into a new file for less than many
// smaller ones; beyond this size no more is gained.
inline constexpr size_t OUTPUT_BLOCK_BYTES = 256 * 1024;
// Bytes asked of a FIFO, pipe or socket at once: what is there, up to this.
inline constexpr size_t STREAM_READ_BYTES = 64 * 1024;
// Bytes asked of a disk file at once. A read error strikes when the reader
// needs the first byte the host could not deliver, whatever the block.
inline constexpr size_t INPUT_BLOCK_BYTES = 64 * 1024;
inline constexpr int64_t APPEND_TAIL_SCAN = 128;
inline constexpr int MAX_CHANNEL_NUMBER = 255;
// The two channels of a conversion.
inline constexpr int INPUT_CHANNEL = 1;
inline constexpr int OUTPUT_CHANNEL = 2;
// Ends the data of a disk file; never written to a character device.
inline constexpr char END_OF_FILE_MARK = 0x1A;

// A name on its way to the file layer: `judged` is the program's text (in
// capitals, as the command line made it); `typed` is the user's spelling,
// which the host is given. `typed` may be empty: then `judged` is used.
struct FileNameArg {
  std::string_view judged;
  std::string_view typed;
};

// A small-block write-out that has not reached the host yet.
struct WriteOutPoint {
  ProgramStep step;
  ConsoleMark console;
};

// A channel's block starts on a page, as the page cache's pages do. The
// kernel copies between two buffers slowly when they are a few bytes out
// of step: input blocks of 128 KiB that started 16 bytes past a page made
// a whole run nearly 40% slower.
inline constexpr std::align_val_t BLOCK_ALIGNMENT{4096};
struct BlockDelete {
  void operator()(char* block) const { ::operator delete[](block, BLOCK_ALIGNMENT); }
};
using ChannelBlock = std::unique_ptr<char[], BlockDelete>;

struct Channel {
  uint8_t Number = 0;
  ChannelMode Mode = ChannelMode::Input;
  HostHandle Handle = -1;
  bool IsCharacterDevice = false;
  bool PendingTruncate = false;
  ChannelBlock Buffer;
  size_t BufferSize = 0;
  // Writing side. Buffer[0, DueCount) is output that small-block
  // write-outs would have handed over already, one WriteOuts entry per
  // CHANNEL_BUFFER_SIZE bytes; Buffer[DueCount, WriteCount) fills the
  // current small block.
  size_t WriteCount = 0;
  size_t DueCount = 0;
  std::vector<WriteOutPoint> WriteOuts;
  // Reading side, kept by LineInput.
  size_t ReadCount = 0;
  size_t ReadPosition = 0;
  bool EndReached = false;
  bool ReadsSmallBlocks = false;  // since a read of a whole block was refused
  std::string FullName;  // empty for a device of the device table
  bool IsNamedDevice = false;
  std::optional<FileIdentity> Identity;
};

// A file as its channel was closed: its full name and identity. Kept in
// place (a full name has at most 129 bytes), so that closing needs no
// memory.
struct ClosedFile {
  std::array<char, 130> name{};
  size_t name_length = 0;
  FileIdentity identity;
  bool IsNamed(std::string_view full_name) const {
    return std::string_view(name.data(), name_length) == full_name;
  }
};

class ChannelTable final : public PendingOutput {
 public:
  ChannelTable(FileHost& host, TextPool& pool, RunState& run,
               size_t output_block_bytes = OUTPUT_BLOCK_BYTES)
      : host_(host), pool_(pool), run_(run), output_block_bytes_(output_block_bytes) {}
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;
  ~ChannelTable();

  void OpenChannel(ChannelMode mode, int number, FileNameArg name);
  // Opens an existing file for reading only, to learn its length; creates
  // nothing. Returns false, with no channel open, when the file does not
  // exist. Names are judged as for an append open.
  bool OpenInputProbe(int number, FileNameArg name);
  // The file's length; saturates at INT32_MAX so that a huge file is never
  // taken for an empty one.
  int32_t ChannelLength(int number);
  // Writes the text and CR LF; an intermediate text is released after.
  void WriteLine(int number, TextArg&& text);
  // The same for a join made for writing; it is released after. The
  // common line, on a disk file and within the small block being filled,
  // is copied inline.
  void WriteLine(int number, JoinedText&& text) {
    Channel* channel = Lookup(number);
    const size_t total = static_cast<size_t>(text.length()) + 2;
    if (channel != nullptr && channel->Mode != ChannelMode::Input && !channel->IsCharacterDevice &&
        channel->WriteCount - channel->DueCount + total <= CHANNEL_BUFFER_SIZE) [[likely]] {
      // No write-out point falls inside the line.
      char* at = channel->Buffer.get() + channel->WriteCount;
      for (int i = 0; i < JoinedText::PARTS; ++i) {
        std::string_view part = text.part(i);
        if (!part.empty()) std::memcpy(at, part.data(), part.size());
        at += part.size();
      }
      at[0] = '\r';
      at[1] = '\n';
      channel->WriteCount += total;
      text.Consume();
      return;
    }
    WriteLineInGeneral(number, text);
  }
  // No channel with this number: nothing happens.
  void CloseChannel(int number);
  void CloseAllChannels();
  // Deletes every ordinary file matching the name (* and ? allowed in its
  // last component). With `only_empty`, a file is deleted only if it is
  // still empty at the moment it is deleted; one that has grown meanwhile
  // (another process writes into it) is left in place.
  void DeleteFiles(FileNameArg name, bool only_empty = false);
  // Hands the host every output byte that small-block write-outs would
  // have handed over by now; a failure ends the run at its write-out
  // point. Called before console bytes are delivered, before a report, a
  // pause or a read that may wait.
  void CommitPendingOutput() override {
    if (output_due_) CommitDueOutput();
  }
  void SetConsoleCheckpoints(ConsoleCheckpoints* console) { console_ = console; }

  // The open channel with this number, or nullptr.
  Channel* Lookup(int number) const {
    return number >= 1 && number <= MAX_CHANNEL_NUMBER ? channels_[number].get() : nullptr;
  }
  // The open channel with this number; ends the run with 52 when there is
  // none.
  Channel& Require(int number) {
    Channel* channel = Lookup(number);
    if (channel == nullptr) [[unlikely]] Fail(ERR_BAD_FILE_NAME_OR_NUMBER);
    return *channel;
  }

 private:
  void CheckNumber(int number);
  // The checks every open starts with, in their order: the name, a device
  // name, the full name and its wildcard, the channel number. Returns the
  // device named, or DeviceName::None with *full_name made.
  DeviceName BeginOpen(int number, FileNameArg name, FullName* full_name);
  FullName JudgeName(FileNameArg name);
  void RefuseSameFile(const FullName& full_name);
  HostHandle OpenFile(ChannelMode mode, const FullName& full_name);
  // The first open of OpenFile: checked against the file last closed
  // under the same full name, if that is the one named.
  HostAnswer OpenExisting(ChannelMode mode, const FullName& full_name, HostHandle* handle);
  // An append open refused as access denied: a file that can be written
  // but not read is refused as well, after trying.
  [[noreturn]] void RefuseAppend(ChannelStep step, const FullName& full_name);
  // The device's name is judged as for `judged_as`; it is opened for `mode`.
  HostHandle OpenNamedDevice(DeviceName device, ChannelMode judged_as, ChannelMode mode);
  // Takes over `handle`: it is closed when the channel cannot be made.
  Channel& AddChannel(ChannelMode mode, int number, HostHandle handle,
                      std::string_view full_name, bool named_device);
  void FindAppendPosition(Channel& channel);
  void CommitDueOutput();
  // WriteLine for any channel and any line.
  void WriteLineInGeneral(int number, JoinedText& text);
  // A channel open for writing; ends the run with 52 or 54.
  Channel& RequireWritable(int number);
  // The bytes of a line on a character device: without 0x1A, written out
  // a byte at a time, the rest at the line's end.
  void AddToDevice(Channel& channel, std::string_view bytes);
  void EndDeviceLine(Channel& channel);
  // Adds bytes to a disk channel's output, taking a write-out point at
  // every small block that is full when one more byte follows.
  void AddOutput(Channel& channel, std::string_view bytes);
  // Hands the due bytes to the host, or with `whole` all waiting bytes (the
  // write-out of a length query or a close). Returns the failure, if any,
  // with the step put back to its write-out point.
  std::optional<RunError> WriteOut(Channel& channel, bool whole);
  // The byte-at-a-time write-out of a character device.
  std::optional<RunError> WriteOutDevice(Channel& channel);
  // Hands the channel's first `count` bytes to the host; *accepted: how
  // many it took. Answers as the host answered the last call.
  HostAnswer HandOver(Channel& channel, size_t count, size_t* accepted);
  // Closes and forgets a channel, without writing out; returns what the
  // host answered to the close.
  HostAnswer Discard(Channel& channel);
  [[noreturn]] void Fail(RunError error);
  // The failure that the table gives for the host's answer.
  [[noreturn]] void FailFor(ChannelStep step, ChannelMode mode, bool character_device,
                            HostAnswer answer);

  FileHost& host_;
  TextPool& pool_;
  RunState& run_;
  size_t output_block_bytes_;
  ConsoleCheckpoints* console_ = nullptr;
  // Some channel has due output; a commit without costs one test.
  bool output_due_ = false;
  std::array<std::unique_ptr<Channel>, MAX_CHANNEL_NUMBER + 1> channels_;
  // The file of the channel closed last, so that opening the same name
  // again (the output after its probe) reaches the same file.
  std::optional<ClosedFile> last_closed_;
};

}  // namespace calshift
