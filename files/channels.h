// File channels: files and devices opened under a number from 1 to 255.
//
// The ChannelTable owns every open channel and its host handle. Each
// record takes its space from the text pool (544 bytes plus its full
// name, rounded up to even) and gives it back when closed.
//
// The output of a channel that writes is staged by the run's Delivery
// (run/delivery.h), which decides when it reaches the host and where
// a failure of the host strikes; the table asks it on every write, length
// query and close.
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

#include "files/channel_input.h"
#include "run/channel_failures.h"
#include "run/channel_mode.h"
#include "files/file_names.h"
#include "host/host.h"
#include "run/delivery.h"
#include "run/run_errors.h"
#include "run/run_state.h"
#include "text/text_value.h"

namespace calshift {

class RunState;

// Bytes asked of a FIFO, pipe or socket at once: what is there, up to this.
inline constexpr size_t STREAM_READ_BYTES = 64 * 1024;
// Bytes asked of a disk file at once. A read error strikes when the reader
// needs the first byte the host could not deliver, whatever the block.
inline constexpr size_t INPUT_BLOCK_BYTES = 64 * 1024;
inline constexpr int64_t APPEND_TAIL_SCAN = 128;
// The two channels of a conversion.
inline constexpr int INPUT_CHANNEL = 1;
inline constexpr int OUTPUT_CHANNEL = 2;

// A name on its way to the file layer: `judged` is the program's text (in
// capitals, as the command line made it); `typed` is the user's spelling,
// which the host is given. `typed` may be empty: then `judged` is used.
struct FileNameArg {
  std::string_view judged;
  std::string_view typed;
};

// One open channel. The table alone writes these fields; the reading and
// the writing side are their owners' (LineInput, Delivery).
struct Channel {
  uint8_t Number = 0;
  ChannelMode Mode = ChannelMode::Input;
  HostHandle Handle = -1;
  bool IsCharacterDevice = false;
  // Writing side: owned by the run's Delivery, valid while the channel is
  // open; null on a channel that reads.
  OutputStage* output = nullptr;
  // Reading side, LineInput's; empty on a channel that writes.
  ChannelInput input;
  std::string FullName;  // empty for a device of the device table
  bool is_named_device = false;
  std::optional<FileIdentity> identity;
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

class ChannelTable {
 public:
  // `host`, `pool`, `run` and `delivery` must outlive the table.
  ChannelTable(FileHost& host, TextPool& pool, RunState& run, Delivery& delivery,
               size_t output_block_bytes = OUTPUT_BLOCK_BYTES)
      : host_(host),
        pool_(pool),
        run_(run),
        delivery_(delivery),
        output_block_bytes_(output_block_bytes) {}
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
    const size_t total = static_cast<size_t>(text.length()) + 2;
    OutputStage* output =
        static_cast<unsigned>(number) <= MAX_CHANNEL_NUMBER ? outputs_[number] : nullptr;
    char* at = nullptr;
    if (output != nullptr && (at = output->ReserveInBlock(total)) != nullptr) [[likely]] {
      // No write-out point falls inside the line.
      for (int i = 0; i < JoinedText::PARTS; ++i) {
        std::string_view part = text.part(i);
        if (!part.empty()) std::memcpy(at, part.data(), part.size());
        at += part.size();
      }
      at[0] = '\r';
      at[1] = '\n';
      text.Consume();
      return;
    }
    WriteLineInGeneral(number, text);
  }
  // The output of a channel that writes, for a caller that copies lines
  // into its small block itself (OutputStage::ReserveInBlock); null for
  // any other number. Valid while the channel stays open.
  OutputStage* InlineOutput(int number) const {
    return static_cast<unsigned>(number) <= MAX_CHANNEL_NUMBER ? outputs_[number] : nullptr;
  }
  // No channel with this number: nothing happens.
  void CloseChannel(int number);
  void CloseAllChannels();
  // Deletes every ordinary file matching the name (* and ? allowed in its
  // last component). With `only_empty`, a file is deleted only if it is
  // still empty at the moment it is deleted; one that has grown meanwhile
  // (another process writes into it) is left in place.
  void DeleteFiles(FileNameArg name, bool only_empty = false);
  // The open channel with this number, or nullptr. A channel whose output
  // the host did not take counts as closed, and is forgotten here.
  Channel* Lookup(int number) {
    if (number < 1 || number > MAX_CHANNEL_NUMBER) return nullptr;
    Channel* channel = channels_[number].get();
    if (channel != nullptr && channel->output != nullptr && channel->output->lost()) [[unlikely]] {
      Forget(*channel);
      return nullptr;
    }
    return channel;
  }
  const Channel* Lookup(int number) const {
    if (number < 1 || number > MAX_CHANNEL_NUMBER) return nullptr;
    const Channel* channel = channels_[number].get();
    if (channel != nullptr && channel->output != nullptr && channel->output->lost()) return nullptr;
    return channel;
  }
  // The open channel with this number; ends the run with 52 when there is
  // none.
  Channel& Require(int number) {
    Channel* channel = Lookup(number);
    if (channel == nullptr) [[unlikely]] Fail(RunError::BadFileNameOrNumber);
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
  // WriteLine for any channel and any line.
  void WriteLineInGeneral(int number, JoinedText& text);
  // A channel open for writing; ends the run with 52 or 54.
  Channel& RequireWritable(int number);
  // Ends the run with a failure of the channel's output; forgets the
  // channel first when that failure closed it.
  void CheckOutput(int number, const MaybeFailure& failure) {
    if (!failure) [[likely]] return;
    Lookup(number);
    run_.FailDelivery(*failure);
  }
  // Closes and forgets a channel, without writing out; returns what the
  // host answered to the close.
  HostAnswer Discard(Channel& channel);
  // Forgets a channel's record: its pool space, its number, its output.
  // Returns its handle, which the caller closes (unless it is closed).
  HostHandle Forget(Channel& channel);
  [[noreturn]] void Fail(RunError error);
  // The failure that the table gives for the host's answer.
  [[noreturn]] void FailFor(ChannelStep step, ChannelMode mode, bool character_device,
                            HostAnswer answer);

  FileHost& host_;
  TextPool& pool_;
  RunState& run_;
  Delivery& delivery_;
  size_t output_block_bytes_;
  std::array<std::unique_ptr<Channel>, MAX_CHANNEL_NUMBER + 1> channels_;
  // Each open channel's output stage (Delivery's), for the line copied
  // inline; null where none is open or it reads.
  std::array<OutputStage*, MAX_CHANNEL_NUMBER + 1> outputs_{};
  // The file of the channel closed last, so that opening the same name
  // again (the output after its probe) reaches the same file.
  std::optional<ClosedFile> last_closed_;
};

}  // namespace calshift
