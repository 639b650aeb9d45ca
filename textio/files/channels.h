// File channels: files and devices opened under a number from 1 to 255.
//
// The ChannelTable owns every open channel and its host handle. Each
// record takes its space from the text pool (544 bytes plus its full
// name, rounded up to even) and gives it back when closed. Output goes to
// the host in blocks of CHANNEL_BUFFER_SIZE bytes, each when it is full and
// one more byte follows, and the rest at a length query or the close; a
// character device is written a byte at a time.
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
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "textio/files/channel_failures.h"
#include "textio/files/channel_mode.h"
#include "textio/files/file_names.h"
#include "textio/host/host.h"
#include "textio/run/run_errors.h"
#include "textio/text/text_value.h"

namespace calshift {

class RunState;

inline constexpr size_t CHANNEL_BUFFER_SIZE = 512;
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

struct Channel {
  uint8_t Number = 0;
  ChannelMode Mode = ChannelMode::Input;
  HostHandle Handle = -1;
  bool IsCharacterDevice = false;
  bool PendingTruncate = false;
  std::array<char, CHANNEL_BUFFER_SIZE> Buffer;
  uint16_t BufferSize = CHANNEL_BUFFER_SIZE;  // 1 on a character device
  uint16_t WriteCount = 0;
  // Reading side, kept by LineInput.
  uint16_t ReadCount = 0;
  uint16_t ReadPosition = 0;
  bool EndReached = false;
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

class ChannelTable {
 public:
  ChannelTable(FileHost& host, TextPool& pool, RunState& run)
      : host_(host), pool_(pool), run_(run) {}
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
  void WriteLine(int number, TextArg text);
  // Hands the host every byte of an output channel that must be in its
  // file before console bytes written after it are shown. Each full block
  // goes to the host as the 512-byte rule writes it out, so nothing is owed
  // here; a channel that gathers several blocks must write them out here.
  void CommitOutput() {}
  // No channel with this number: nothing happens.
  void CloseChannel(int number);
  void CloseAllChannels();
  // Deletes every ordinary file matching the name (* and ? allowed in its
  // last component).
  void DeleteFiles(FileNameArg name);

  // The open channel with this number, or nullptr.
  Channel* Lookup(int number) const {
    return number >= 1 && number <= MAX_CHANNEL_NUMBER ? channels_[number].get() : nullptr;
  }
  // The open channel with this number; ends the run with 52 when there is
  // none.
  Channel& Require(int number);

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
  // Hands waiting bytes to the host; returns the failure, if any.
  std::optional<RunError> WriteOut(Channel& channel);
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
  std::array<std::unique_ptr<Channel>, MAX_CHANNEL_NUMBER + 1> channels_;
  // The file of the channel closed last, so that opening the same name
  // again (the output after its probe) reaches the same file.
  std::optional<ClosedFile> last_closed_;
};

}  // namespace calshift
