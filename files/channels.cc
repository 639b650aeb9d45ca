#include "files/channels.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>

#include "run/channel_failures.h"
#include "run/run_errors.h"
#include "run/run_state.h"
#include "text/ascii.h"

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
  if (number < 1 || number > MAX_CHANNEL_NUMBER) Fail(RunError::BadFileNameOrNumber);
  if (channels_[number]) Fail(RunError::FileAlreadyOpen);
}

FullName ChannelTable::JudgeName(FileNameArg name) {
  FullName full_name;
  switch (MakeFullName(host_, name.judged, name.typed, &full_name)) {
    case NameFault::None:
      break;
    case NameFault::BadName:
      Fail(RunError::BadFileName);
    case NameFault::NoSuchDrive:
      Fail(RunError::DeviceUnavailable);
  }
  return full_name;
}

void ChannelTable::RefuseSameFile(const FullName& full_name) {
  std::optional<FileIdentity> identity = host_.IdentityOf(full_name.host);
  for (const auto& channel : channels_) {
    if (!channel || channel->is_named_device) continue;
    bool same_name = channel->FullName == full_name.text;
    // Two spellings, a link or a hard link can reach the same host file.
    bool same_file = identity && channel->identity && *identity == *channel->identity;
    if (same_name || same_file) Fail(RunError::FileAlreadyOpen);
  }
}

HostHandle ChannelTable::OpenNamedDevice(DeviceName device, ChannelMode judged_as,
                                         ChannelMode mode) {
  if (device == DeviceName::Pipe) Fail(RunError::DeviceUnavailable);
  if (!DeviceAcceptsMode(device, judged_as)) Fail(RunError::BadFileMode);
  // Only the serial lines accept the modes this program opens with; the
  // others never get past their mode check.
  HostDevice host_device =
      device == DeviceName::Serial1 ? HostDevice::SerialLine1 : HostDevice::SerialLine2;
  if (device != DeviceName::Serial1 && device != DeviceName::Serial2) {
    Fail(RunError::DeviceUnavailable);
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
    Fail(RunError::PathFileAccess);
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
    Fail(RunError::OutOfMemory);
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
  channel->is_named_device = named_device;
  channel->identity = host_.IdentityOf(handle);
  Channel& added = *channel;
  channels_[number] = std::move(channel);

  size_t buffer_size = mode == ChannelMode::Input ? INPUT_BLOCK_BYTES
                                                  : output_block_bytes_ + CHANNEL_BUFFER_SIZE;
  if (named_device || host_.IsCharacterDevice(handle)) {
    added.IsCharacterDevice = true;
    if (host_.SetRawTransfer(handle) != HostAnswer::Ok) {
      Discard(added);
      Fail(RunError::DeviceIo);
    }
    // A stream delivers what is there, so asking for more never waits
    // longer; a terminal or a serial line is read a byte at a time.
    bool stream = !named_device && mode == ChannelMode::Input && host_.IsStream(handle);
    buffer_size = stream ? STREAM_READ_BYTES : 1;
    if (added.Mode == ChannelMode::Append) added.Mode = ChannelMode::Output;
  }
  OpenedChannel opened;
  opened.mode = added.Mode;
  opened.character_device = added.IsCharacterDevice;
  opened.identity = added.identity;
  opened.handle = handle;
  opened.truncate_pending = !added.IsCharacterDevice && added.Mode == ChannelMode::Output;
  added.output = delivery_.ChannelOpened(number, opened);
  outputs_[number] = added.output;
  if (added.output != nullptr) {
    // Made once the table knows the stage: a close after a failed
    // allocation still finds it, and cuts a file opened for output.
    delivery_.MakeBlock(*added.output, buffer_size);
    return added;
  }
  added.input = ChannelInput(buffer_size);
  return added;
}

DeviceName ChannelTable::BeginOpen(int number, FileNameArg name, FullName* full_name) {
  if (name.judged.empty()) Fail(RunError::BadFileNameOrNumber);
  DeviceName device = MatchDeviceName(name.judged);
  if (device == DeviceName::None) {
    *full_name = JudgeName(name);
    if (full_name->wildcard) Fail(RunError::BadFileName);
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
  if (!channel.IsCharacterDevice && channel.Mode == ChannelMode::Append) {
    FindAppendPosition(channel);
  }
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
    char tail[CHANNEL_BUFFER_SIZE];
    while (answer == HostAnswer::Ok && at < length) {
      size_t delivered = 0;
      answer = host_.Read(channel.Handle, tail, sizeof tail, &delivered);
      if (answer != HostAnswer::Ok || delivered == 0) break;
      const char* mark = static_cast<const char*>(std::memchr(tail, END_OF_FILE_MARK, delivered));
      if (mark != nullptr) {
        position = at + (mark - tail);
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
  if (channel.output != nullptr) {
    CheckOutput(number, delivery_.WriteOutWhole(*channel.output));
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
  if (channel.Mode == ChannelMode::Input) Fail(RunError::BadFileMode);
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
  OutputStage& output = *channel.output;
  const ProgramStep step = run_.step();
  // A short line is handed over whole, as its parts would be one by one.
  if (static_cast<size_t>(text.length()) + 2 <= CHANNEL_BUFFER_SIZE) {
    std::array<char, CHANNEL_BUFFER_SIZE> line;
    size_t filled = 0;
    for (int i = 0; i < JoinedText::PARTS; ++i) {
      const std::string_view part = text.part(i);
      if (!part.empty()) std::memcpy(line.data() + filled, part.data(), part.size());
      filled += part.size();
    }
    line[filled++] = '\r';
    line[filled++] = '\n';
    CheckOutput(number, delivery_.AddOutput(output, std::string_view(line.data(), filled), step));
  } else {
    for (int i = 0; i <= JoinedText::PARTS; ++i) {
      std::string_view bytes = i < JoinedText::PARTS ? text.part(i) : "\r\n";
      if (bytes.empty()) continue;
      CheckOutput(number, delivery_.AddOutput(output, bytes, step));
    }
  }
  text.Consume();
  CheckOutput(number, delivery_.EndLine(output));
}

HostAnswer ChannelTable::Discard(Channel& channel) {
  return host_.Close(Forget(channel));
}

HostHandle ChannelTable::Forget(Channel& channel) {
  int number = channel.Number;
  HostHandle handle = channel.Handle;
  last_closed_.reset();
  if (!channel.is_named_device && channel.identity &&
      channel.FullName.size() <= ClosedFile{}.name.size()) {
    ClosedFile& closed = last_closed_.emplace();
    std::memcpy(closed.name.data(), channel.FullName.data(), channel.FullName.size());
    closed.name_length = channel.FullName.size();
    closed.identity = *channel.identity;
  }
  pool_.ReleaseRecord(static_cast<int32_t>(channel.FullName.size()));
  // Values that view the input block are about to lose it.
  if (channel.Mode == ChannelMode::Input) pool_.PinBorrowedBytes();
  delivery_.ChannelClosed(number);
  outputs_[number] = nullptr;
  channels_[number].reset();
  return handle;
}

void ChannelTable::CloseChannel(int number) {
  Channel* channel = Lookup(number);
  if (channel == nullptr) return;
  MaybeFailure failure;
  if (channel->output != nullptr) {
    try {
      failure = delivery_.WriteOutWhole(*channel->output);
    } catch (...) {
      // Whatever cut the write-out short (a break, a memory shortage), the
      // channel counts as closed, so that a closing loop ends.
      if (Channel* left = Lookup(number)) Discard(*left);
      throw;
    }
    // A write-out that lacked space has closed the channel already.
    channel = Lookup(number);
  }
  std::optional<RunError> close_failure;
  if (channel != nullptr) {
    bool character_device = channel->IsCharacterDevice;
    ChannelMode mode = channel->Mode;
    HostAnswer answer = Discard(*channel);
    if (answer != HostAnswer::Ok) {
      close_failure = ChannelFailureNumber(ChannelStep::Close, mode, character_device, answer);
    }
  }
  if (failure) run_.FailDelivery(*failure);
  if (close_failure) Fail(*close_failure);
}

void ChannelTable::CloseAllChannels() {
  // Closing can take long (a file system may write a file out then): the
  // output due so far is handed over, and the console shows all it was
  // given, before the first channel closes.
  run_.Check(delivery_.BeforeWaiting());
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
  if (answer != HostAnswer::Ok || entries.empty()) Fail(RunError::FileNotFound);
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
