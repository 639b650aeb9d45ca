#include "textio/files/channels.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "textio/files/channel_failures.h"
#include "textio/run/run_errors.h"
#include "textio/run/run_state.h"
#include "textio/text/ascii.h"

namespace calshift {
namespace {

FileAccess AccessFor(ChannelMode mode) {
  switch (mode) {
    case ChannelMode::Input:
      return FileAccess::Read;
    case ChannelMode::Output:
      return FileAccess::Write;
    case ChannelMode::Append:
      return FileAccess::ReadWrite;
  }
  return FileAccess::Read;
}

// The host name of a match found in the directory of `pattern`.
HostName SiblingOf(const HostName& pattern, const std::string& entry) {
  HostName name = pattern;
  size_t slash = name.path.rfind('/');
  name.path = slash == std::string::npos ? entry : name.path.substr(0, slash + 1) + entry;
  return name;
}

std::string FullNameOfMatch(const std::string& pattern_full_name, const std::string& entry) {
  std::string full_name = pattern_full_name.substr(0, pattern_full_name.find_last_of("\\/") + 1);
  for (char c : entry) full_name += ToUpperAscii(c);
  return full_name;
}

}  // namespace

ChannelTable::~ChannelTable() {
  // The run closes every channel on its way out; this only guards handles
  // of a table that was abandoned (tests).
  for (auto& channel : channels_) {
    if (channel) host_.Close(channel->Handle);
  }
}

void ChannelTable::Fail(RunError error) { run_.RaiseRunError(error); }

void ChannelTable::FailFor(ChannelStep step, ChannelMode mode, bool character_device,
                           HostAnswer answer) {
  // The request gave up for a pending break: the run ends through it, as
  // if the step had reached its end.
  if (answer == HostAnswer::Interrupted) run_.BreakRun();
  Fail(ChannelFailureNumber(step, mode, character_device, answer));
}

void ChannelTable::CheckNumber(int number) {
  if (number < 1 || number > MAX_CHANNEL_NUMBER) Fail(ERR_BAD_FILE_NAME_OR_NUMBER);
  if (channels_[number]) Fail(ERR_FILE_ALREADY_OPEN);
}

FullName ChannelTable::JudgeName(FileNameArg name) {
  FullName full_name;
  switch (MakeFullName(host_, name.judged, name.typed, &full_name)) {
    case NameFault::None:
      break;
    case NameFault::BadName:
      Fail(ERR_BAD_FILE_NAME);
    case NameFault::NoSuchDrive:
      Fail(ERR_DEVICE_UNAVAILABLE);
  }
  return full_name;
}

void ChannelTable::RefuseSameFile(const FullName& full_name) {
  std::optional<FileIdentity> identity = host_.IdentityOf(full_name.host);
  for (const auto& channel : channels_) {
    if (!channel || channel->IsNamedDevice) continue;
    bool same_name = channel->FullName == full_name.text;
    // Two spellings, a link or a hard link can reach the same host file.
    bool same_file = identity && channel->Identity && *identity == *channel->Identity;
    if (same_name || same_file) Fail(ERR_FILE_ALREADY_OPEN);
  }
}

HostHandle ChannelTable::OpenNamedDevice(DeviceName device, ChannelMode judged_as,
                                         ChannelMode mode) {
  if (device == DeviceName::Pipe) Fail(ERR_DEVICE_UNAVAILABLE);
  if (!DeviceAcceptsMode(device, judged_as)) Fail(ERR_BAD_FILE_MODE);
  // Only the serial lines accept the modes this program opens with; the
  // others never get past their mode check.
  HostDevice host_device =
      device == DeviceName::Serial1 ? HostDevice::SerialLine1 : HostDevice::SerialLine2;
  if (device != DeviceName::Serial1 && device != DeviceName::Serial2) {
    Fail(ERR_DEVICE_UNAVAILABLE);
  }
  HostHandle handle = -1;
  HostAnswer answer = host_.OpenDevice(host_device, AccessFor(mode), &handle);
  if (answer != HostAnswer::Ok) {
    FailFor(ChannelStep::OpenExisting, mode, true, answer);
  }
  return handle;
}

void ChannelTable::RefuseAppend(ChannelStep step, const FullName& full_name) {
  HostHandle write_only = -1;
  HostAnswer again = host_.OpenExisting(full_name.host, FileAccess::Write, &write_only);
  if (again == HostAnswer::Ok) {
    host_.Close(write_only);
    Fail(ERR_PATH_FILE_ACCESS);
  }
  FailFor(step, ChannelMode::Append, false, again);
}

HostAnswer ChannelTable::OpenExisting(ChannelMode mode, const FullName& full_name,
                                      HostHandle* handle) {
  // A file closed a moment ago (the probe) must be the file opened now: a
  // link or another file put in its place meanwhile is refused.
  if (last_closed_ && last_closed_->IsNamed(full_name.text)) {
    FileIdentity expected = last_closed_->identity;
    last_closed_.reset();
    return host_.OpenSameFile(full_name.host, AccessFor(mode), expected, handle);
  }
  return host_.OpenExisting(full_name.host, AccessFor(mode), handle);
}

HostHandle ChannelTable::OpenFile(ChannelMode mode, const FullName& full_name) {
  HostHandle handle = -1;
  HostAnswer answer = OpenExisting(mode, full_name, &handle);
  if (answer == HostAnswer::Ok) return handle;
  if (IsHardwareCondition(answer)) {
    FailFor(ChannelStep::OpenExisting, mode, false, answer);
  }
  if (answer == HostAnswer::AccessDenied && mode == ChannelMode::Append) {
    RefuseAppend(ChannelStep::OpenExisting, full_name);
  }
  if (answer != HostAnswer::FileNotFound || mode == ChannelMode::Input) {
    FailFor(ChannelStep::OpenExisting, mode, false, answer);
  }
  // A missing file is created with length 0, then opened as asked; the
  // open takes only the file just made.
  FileIdentity created;
  answer = host_.Create(full_name.host, &created);
  if (answer != HostAnswer::Ok) {
    FailFor(ChannelStep::Create, mode, false, answer);
  }
  answer = host_.OpenSameFile(full_name.host, AccessFor(mode), created, &handle);
  if (answer == HostAnswer::AccessDenied && mode == ChannelMode::Append) {
    RefuseAppend(ChannelStep::Reopen, full_name);
  }
  if (answer != HostAnswer::Ok) {
    FailFor(ChannelStep::Reopen, mode, false, answer);
  }
  return handle;
}

Channel& ChannelTable::AddChannel(ChannelMode mode, int number, HostHandle handle,
                                  std::string_view full_name, bool named_device) {
  int32_t name_length = static_cast<int32_t>(full_name.size());
  if (!pool_.HasRoomForRecord(name_length)) {
    host_.Close(handle);
    Fail(ERR_OUT_OF_MEMORY);
  }
  std::unique_ptr<Channel> channel;
  try {
    channel = std::make_unique<Channel>();
    channel->FullName = full_name;
  } catch (...) {
    // No memory for the record: the handle must not outlive it.
    host_.Close(handle);
    throw;
  }
  pool_.TakeRecord(name_length);
  channel->Number = static_cast<uint8_t>(number);
  channel->Mode = mode;
  channel->Handle = handle;
  channel->IsNamedDevice = named_device;
  channel->Identity = host_.IdentityOf(handle);
  Channel& added = *channel;
  channels_[number] = std::move(channel);

  size_t buffer_size = mode == ChannelMode::Input ? INPUT_BLOCK_BYTES
                                                  : output_block_bytes_ + CHANNEL_BUFFER_SIZE;
  if (named_device || host_.IsCharacterDevice(handle)) {
    added.IsCharacterDevice = true;
    if (host_.SetRawTransfer(handle) != HostAnswer::Ok) {
      Discard(added);
      Fail(ERR_DEVICE_IO);
    }
    // A stream delivers what is there, so asking for more never waits
    // longer; a terminal or a serial line is read a byte at a time.
    bool stream = !named_device && mode == ChannelMode::Input && host_.IsStream(handle);
    buffer_size = stream ? STREAM_READ_BYTES : 1;
    if (added.Mode == ChannelMode::Append) added.Mode = ChannelMode::Output;
  }
  // Left uninitialised: no byte is read before it is read in or written.
  added.Buffer.reset(new (BLOCK_ALIGNMENT) char[buffer_size]);
  added.BufferSize = buffer_size;
  return added;
}

DeviceName ChannelTable::BeginOpen(int number, FileNameArg name, FullName* full_name) {
  if (name.judged.empty()) Fail(ERR_BAD_FILE_NAME_OR_NUMBER);
  DeviceName device = MatchDeviceName(name.judged);
  if (device == DeviceName::None) {
    *full_name = JudgeName(name);
    if (full_name->wildcard) Fail(ERR_BAD_FILE_NAME);
  }
  CheckNumber(number);
  return device;
}

void ChannelTable::OpenChannel(ChannelMode mode, int number, FileNameArg name) {
  FullName full_name;
  DeviceName device = BeginOpen(number, name, &full_name);
  if (device != DeviceName::None) {
    HostHandle handle = OpenNamedDevice(device, mode, mode);
    AddChannel(mode, number, handle, name.judged, true);
    return;
  }
  if (mode != ChannelMode::Input) RefuseSameFile(full_name);
  HostHandle handle = OpenFile(mode, full_name);
  Channel& channel = AddChannel(mode, number, handle, full_name.text, false);
  if (channel.IsCharacterDevice) return;
  if (channel.Mode == ChannelMode::Output) channel.PendingTruncate = true;
  if (channel.Mode == ChannelMode::Append) FindAppendPosition(channel);
}

bool ChannelTable::OpenInputProbe(int number, FileNameArg name) {
  FullName full_name;
  DeviceName device = BeginOpen(number, name, &full_name);
  if (device != DeviceName::None) {
    // Judged as an append open would judge it: only the serial lines pass.
    HostHandle handle = OpenNamedDevice(device, ChannelMode::Append, ChannelMode::Input);
    AddChannel(ChannelMode::Input, number, handle, name.judged, true);
    return true;
  }
  HostHandle handle = -1;
  HostAnswer answer = host_.OpenExisting(full_name.host, FileAccess::Read, &handle);
  if (answer == HostAnswer::FileNotFound) return false;
  if (answer != HostAnswer::Ok) {
    FailFor(ChannelStep::ProbeInput, ChannelMode::Input, false, answer);
  }
  AddChannel(ChannelMode::Input, number, handle, full_name.text, false);
  return true;
}

void ChannelTable::FindAppendPosition(Channel& channel) {
  int64_t length = 0;
  HostAnswer answer = host_.Length(channel.Handle, &length);
  int64_t position = 0;
  if (answer == HostAnswer::Ok && length > 0) {
    int64_t start = std::max<int64_t>(0, length - APPEND_TAIL_SCAN);
    position = length;
    answer = host_.Seek(channel.Handle, start);
    int64_t at = start;
    while (answer == HostAnswer::Ok && at < length) {
      size_t delivered = 0;
      answer = host_.Read(channel.Handle, channel.Buffer.get(),
                          std::min(channel.BufferSize, CHANNEL_BUFFER_SIZE), &delivered);
      if (answer != HostAnswer::Ok || delivered == 0) break;
      const char* mark = static_cast<const char*>(
          std::memchr(channel.Buffer.get(), END_OF_FILE_MARK, delivered));
      if (mark != nullptr) {
        position = at + (mark - channel.Buffer.get());
        break;
      }
      at += static_cast<int64_t>(delivered);
    }
  }
  if (answer == HostAnswer::Ok) answer = host_.Seek(channel.Handle, position);
  if (answer != HostAnswer::Ok) {
    Discard(channel);
    FailFor(ChannelStep::Read, ChannelMode::Append, false, answer);
  }
}

int32_t ChannelTable::ChannelLength(int number) {
  Channel& channel = Require(number);
  if (channel.IsCharacterDevice) return 1;
  if (channel.Mode != ChannelMode::Input) {
    if (std::optional<RunError> failure = WriteOut(channel, true)) Fail(*failure);
  }
  int64_t length = 0;
  HostAnswer answer = host_.Length(channel.Handle, &length);
  if (answer != HostAnswer::Ok) {
    FailFor(ChannelStep::Query, channel.Mode, false, answer);
  }
  return static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
}

Channel& ChannelTable::RequireWritable(int number) {
  Channel& channel = Require(number);
  if (channel.Mode == ChannelMode::Input) Fail(ERR_BAD_FILE_MODE);
  return channel;
}

void ChannelTable::WriteLine(int number, TextArg&& text) {
  // A join of the one text that charges nothing: the text holds its own
  // space until it is consumed.
  WriteLine(number, JoinedText::Proven(text.Bytes(), {}));
  text.Consume();
}

void ChannelTable::WriteLineInGeneral(int number, JoinedText& text) {
  Channel& channel = RequireWritable(number);
  for (int i = 0; i <= JoinedText::PARTS; ++i) {
    std::string_view bytes = i < JoinedText::PARTS ? text.part(i) : "\r\n";
    if (channel.IsCharacterDevice) {
      AddToDevice(channel, bytes);
    } else {
      AddOutput(channel, bytes);
    }
  }
  text.Consume();
  if (channel.IsCharacterDevice) EndDeviceLine(channel);
}

void ChannelTable::AddToDevice(Channel& channel, std::string_view bytes) {
  for (char byte : bytes) {
    if (byte == END_OF_FILE_MARK) continue;
    if (channel.WriteCount == channel.BufferSize) {
      if (std::optional<RunError> failure = WriteOutDevice(channel)) Fail(*failure);
    }
    channel.Buffer[channel.WriteCount++] = byte;
  }
}

void ChannelTable::EndDeviceLine(Channel& channel) {
  if (std::optional<RunError> failure = WriteOutDevice(channel)) Fail(*failure);
}

void ChannelTable::AddOutput(Channel& channel, std::string_view bytes) {
  while (!bytes.empty()) {
    size_t filled = channel.WriteCount - channel.DueCount;
    if (filled == CHANNEL_BUFFER_SIZE) {
      // Here the small block goes out.
      channel.WriteOuts.push_back(
          {run_.step(), console_ != nullptr ? console_->MarkConsole() : ConsoleMark{}});
      channel.DueCount = channel.WriteCount;
      output_due_ = true;
      filled = 0;
      if (channel.DueCount >= output_block_bytes_) {
        if (std::optional<RunError> failure = WriteOut(channel, false)) Fail(*failure);
      }
    }
    size_t n = std::min(CHANNEL_BUFFER_SIZE - filled, bytes.size());
    std::memcpy(channel.Buffer.get() + channel.WriteCount, bytes.data(), n);
    channel.WriteCount += n;
    bytes.remove_prefix(n);
  }
}

void ChannelTable::CommitDueOutput() {
  output_due_ = false;
  for (const auto& channel : channels_) {
    if (channel && channel->DueCount > 0) {
      if (std::optional<RunError> failure = WriteOut(*channel, false)) Fail(*failure);
    }
  }
}

std::optional<RunError> ChannelTable::WriteOut(Channel& channel, bool whole) {
  const size_t count = whole ? channel.WriteCount : channel.DueCount;
  // Where a failure of the byte at `offset` would have struck: at the
  // write-out point of its small block, or, past them all, right now.
  auto fail_at = [&](size_t offset, HostAnswer answer) {
    size_t block = offset / CHANNEL_BUFFER_SIZE;
    if (block < channel.WriteOuts.size()) {
      const WriteOutPoint& point = channel.WriteOuts[block];
      run_.MarkStep(point.step);
      if (console_ != nullptr) console_->RollBackConsole(point.console);
    }
    return ChannelFailureNumber(ChannelStep::WriteOut, channel.Mode, false, answer);
  };
  if (channel.PendingTruncate && (whole || !channel.WriteOuts.empty())) {
    channel.PendingTruncate = false;
    HostAnswer answer = host_.Truncate(channel.Handle);
    if (answer != HostAnswer::Ok) {
      RunError failure = fail_at(0, answer);
      // The write-out stopped before its block went; that block still
      // waits (the close hands it over), nothing after it was ever added.
      if (!channel.WriteOuts.empty()) channel.WriteCount = CHANNEL_BUFFER_SIZE;
      channel.DueCount = 0;
      channel.WriteOuts.clear();
      return failure;
    }
  }
  if (count == 0) return std::nullopt;
  size_t accepted = 0;
  HostAnswer answer = HandOver(channel, count, &accepted);
  if (answer == HostAnswer::Ok && accepted == count) {
    size_t rest = channel.WriteCount - count;
    std::memmove(channel.Buffer.get(), channel.Buffer.get() + count, rest);
    channel.WriteCount = rest;
    channel.DueCount = 0;
    channel.WriteOuts.clear();
    return std::nullopt;
  }
  if (answer == HostAnswer::Interrupted) {
    // The file keeps what the host accepted; a pending break ends the run.
    channel.WriteCount = channel.DueCount = 0;
    channel.WriteOuts.clear();
    Discard(channel);
    run_.BreakRun();
  }
  bool short_count = answer == HostAnswer::Ok || answer == HostAnswer::FewerBytesAccepted;
  RunError failure = fail_at(accepted, short_count ? HostAnswer::FewerBytesAccepted : answer);
  // Nothing after the failed block would ever have been written.
  channel.WriteCount = channel.DueCount = 0;
  channel.WriteOuts.clear();
  // The file keeps what the host accepted; the channel is gone.
  if (short_count) Discard(channel);
  return failure;
}

HostAnswer ChannelTable::HandOver(Channel& channel, size_t count, size_t* accepted) {
  const char* bytes = channel.Buffer.get();
  HostAnswer answer = host_.Write(channel.Handle, bytes, count, accepted);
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
    answer = host_.Write(channel.Handle, bytes + *accepted, block, &taken);
    *accepted += taken;
    if (answer != HostAnswer::Ok || taken != block) break;
  }
  return answer;
}

std::optional<RunError> ChannelTable::WriteOutDevice(Channel& channel) {
  if (channel.WriteCount == 0) return std::nullopt;
  size_t waiting = channel.WriteCount;
  size_t accepted = 0;
  HostAnswer answer = host_.Write(channel.Handle, channel.Buffer.get(), waiting, &accepted);
  channel.WriteCount = 0;
  if (answer == HostAnswer::Ok && accepted == waiting) return std::nullopt;
  if (answer == HostAnswer::Interrupted) {
    // The device keeps what the host accepted; the rest waited for a reader.
    Discard(channel);
    run_.BreakRun();
  }
  bool short_count = answer == HostAnswer::Ok || answer == HostAnswer::FewerBytesAccepted;
  RunError failure = ChannelFailureNumber(ChannelStep::WriteOut, channel.Mode, true,
                                          short_count ? HostAnswer::FewerBytesAccepted : answer);
  if (short_count) Discard(channel);
  return failure;
}

HostAnswer ChannelTable::Discard(Channel& channel) {
  int number = channel.Number;
  HostHandle handle = channel.Handle;
  last_closed_.reset();
  if (!channel.IsNamedDevice && channel.Identity &&
      channel.FullName.size() <= ClosedFile{}.name.size()) {
    ClosedFile& closed = last_closed_.emplace();
    std::memcpy(closed.name.data(), channel.FullName.data(), channel.FullName.size());
    closed.name_length = channel.FullName.size();
    closed.identity = *channel.Identity;
  }
  pool_.ReleaseRecord(static_cast<int32_t>(channel.FullName.size()));
  // Values that view the input block are about to lose it.
  if (channel.Mode == ChannelMode::Input) pool_.PinBorrowedBytes();
  channels_[number].reset();
  return host_.Close(handle);
}

void ChannelTable::CloseChannel(int number) {
  Channel* channel = Lookup(number);
  if (channel == nullptr) return;
  std::optional<RunError> failure;
  if (channel->Mode != ChannelMode::Input && !channel->IsCharacterDevice) {
    try {
      failure = WriteOut(*channel, true);
    } catch (...) {
      // Whatever cut the write-out short (a break, a memory shortage), the
      // channel counts as closed, so that a closing loop ends.
      if (Channel* left = Lookup(number)) Discard(*left);
      throw;
    }
    // A write-out that lacked space has closed the channel already.
    channel = Lookup(number);
  }
  if (channel != nullptr) {
    bool character_device = channel->IsCharacterDevice;
    ChannelMode mode = channel->Mode;
    HostAnswer answer = Discard(*channel);
    if (!failure && answer != HostAnswer::Ok) {
      failure = ChannelFailureNumber(ChannelStep::Close, mode, character_device, answer);
    }
  }
  if (failure) Fail(*failure);
}

void ChannelTable::CloseAllChannels() {
  // Closing can take long (a file system may write a file out then): the
  // output due so far is handed over, and the console shows all it was
  // given, before the first channel closes.
  run_.BeforeWaiting();
  for (int number = 1; number <= MAX_CHANNEL_NUMBER; ++number) {
    if (channels_[number]) CloseChannel(number);
  }
}

void ChannelTable::DeleteFiles(FileNameArg name, bool only_empty) {
  FullName pattern = JudgeName(name);
  std::vector<std::string> entries;
  HostAnswer answer = host_.FindFiles(pattern.host, &entries);
  if (IsHardwareCondition(answer) || answer == HostAnswer::Interrupted) {
    FailFor(ChannelStep::Delete, ChannelMode::Input, false, answer);
  }
  if (answer != HostAnswer::Ok || entries.empty()) Fail(ERR_FILE_NOT_FOUND);
  for (const std::string& entry : entries) {
    HostName match = SiblingOf(pattern.host, entry);
    FullName match_name;
    match_name.text = FullNameOfMatch(pattern.text, entry);
    match_name.host = match;
    RefuseSameFile(match_name);
    if (last_closed_ && last_closed_->IsNamed(match_name.text)) last_closed_.reset();
    bool kept = false;
    answer = only_empty ? host_.DeleteIfEmpty(match, &kept) : host_.Delete(match);
    if (answer != HostAnswer::Ok) {
      FailFor(ChannelStep::Delete, ChannelMode::Input, false, answer);
    }
  }
}

}  // namespace calshift
