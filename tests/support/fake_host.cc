#include "tests/support/fake_host.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "host/host_path.h"
#include "text/ascii.h"

namespace calshift {
namespace {

constexpr HostHandle FIRST_HANDLE = 3;  // after the three standard streams
constexpr uint64_t FAKE_DEVICE_NUMBER = 1;

std::string Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = ToUpperAscii(c);
  return folded;
}

std::string_view AccessName(FileAccess access) {
  switch (access) {
    case FileAccess::Read: return "read";
    case FileAccess::Write: return "write";
    case FileAccess::ReadWrite: return "readwrite";
  }
  return "?";
}

size_t SerialIndex(HostDevice line) { return line == HostDevice::SerialLine1 ? 0 : 1; }

std::string SerialName(HostDevice line) {
  return line == HostDevice::SerialLine1 ? "serial1" : "serial2";
}

// Keys are "X:" followed by an absolute path.
std::string_view DrivePart(std::string_view key) { return key.substr(0, 2); }
std::string_view PathPart(std::string_view key) { return key.substr(2); }

std::string ParentKey(std::string_view key) {
  return std::string(DrivePart(key)) +
         std::string(SplitLastComponent(PathPart(key)).directory);
}

std::string_view LastComponent(std::string_view key) {
  return SplitLastComponent(PathPart(key)).last;
}

// How a request shows in the call record when its name cannot be resolved.
std::string Shown(const HostName& name, const std::optional<std::string>& key) {
  return key ? *key : std::string{name.drive, ':'} + name.path;
}

}  // namespace

FakeHost::FakeHost() { set_current_directory("", 'C'); }

// --- Set-up ----------------------------------------------------------------

std::string_view HostOpName(HostOp op) {
  switch (op) {
    case HostOp::Open: return "open";
    case HostOp::Create: return "create";
    case HostOp::OpenDevice: return "open-device";
    case HostOp::Close: return "close";
    case HostOp::Read: return "read";
    case HostOp::Write: return "write";
    case HostOp::Truncate: return "truncate";
    case HostOp::Seek: return "seek";
    case HostOp::Length: return "length";
    case HostOp::Raw: return "raw";
    case HostOp::Find: return "find";
    case HostOp::Delete: return "delete";
    case HostOp::CurrentDirectory: return "cwd";
  }
  return "?";
}

HostOp HostOpNamed(std::string_view name) {
  for (int i = 0; i <= static_cast<int>(HostOp::CurrentDirectory); ++i) {
    const auto op = static_cast<HostOp>(i);
    if (HostOpName(op) == name) return op;
  }
  throw std::invalid_argument("FakeHost: unknown operation " + std::string(name));
}

void FakeHost::set_current_drive(char drive) { current_drive_ = ToUpperAscii(drive); }

void FakeHost::set_current_directory(std::string_view directory, char drive) {
  drive = ToUpperAscii(drive);
  std::string path(directory);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string absolute = NormalisePath("/", path);
  AddDirectoryChain(std::string{drive, ':'} + absolute);
  working_directories_[drive] = std::move(absolute);
}

void FakeHost::clear_current_directory(char drive) {
  working_directories_.erase(ToUpperAscii(drive));
}

void FakeHost::AddDirectory(std::string_view path) {
  AddDirectoryChain(ResolveOrThrow(path));
}

void FakeHost::AddFile(std::string_view path, std::string_view content) {
  // Exactly this spelling, so that a test can hold names that differ
  // only in case.
  const std::string key = ResolveOrThrow(path);
  AddDirectoryChain(ParentKey(key));
  std::shared_ptr<Node>& node = files_[key];
  if (!node) node = NewNode();
  node->content.assign(content);
}

std::string FakeHost::ExistingFileKey(std::string_view path) const {
  const std::optional<std::string> stored = FindFile(ResolveOrThrow(path));
  if (!stored) throw std::invalid_argument("FakeHost: no file " + std::string(path));
  return *stored;
}

void FakeHost::SetReadOnly(std::string_view path, bool read_only) {
  const std::string stored = ExistingFileKey(path);
  files_[stored]->read_only = read_only;
}

void FakeHost::AddCharacterDevice(std::string_view path, std::string_view input) {
  AddFile(path);
  const std::shared_ptr<Node>& node = files_[ResolveOrThrow(path)];
  node->device = true;
  node->input.assign(input);
}

void FakeHost::AddHardLink(std::string_view existing, std::string_view link) {
  const std::string stored = ExistingFileKey(existing);
  const std::string key = ResolveOrThrow(link);
  AddDirectoryChain(ParentKey(key));
  files_[key] = files_[stored];
}

void FakeHost::SetCapacity(std::string_view path, size_t bytes, HostAnswer beyond) {
  capacities_[Fold(ResolveOrThrow(path))] = {bytes, beyond};
}

void FakeHost::MakeReadsWait(std::string_view path) {
  files_.at(ResolveOrThrow(path))->reads_wait = true;
}

void FakeHost::RefuseWritesBeyond(std::string_view path, size_t bytes, HostAnswer refusal) {
  capacities_[Fold(ResolveOrThrow(path))] = {bytes, refusal, true};
}

void FakeHost::RefuseReadsBeyond(std::string_view path, size_t offset, HostAnswer refusal) {
  const std::string stored = ExistingFileKey(path);
  files_[stored]->readable = offset;
  files_[stored]->read_refusal = refusal;
}

void FakeHost::LimitReads(std::string_view path, size_t bytes) {
  const std::string stored = ExistingFileKey(path);
  files_[stored]->read_limit = bytes;
}

void FakeHost::AddPipe(std::string_view path, std::string_view input, size_t chunk) {
  AddCharacterDevice(path, input);
  files_[ResolveOrThrow(path)]->chunk = chunk;
}

void FakeHost::AddSerialLine(HostDevice line, std::string_view input) {
  std::shared_ptr<Node> node = NewNode();
  node->device = true;
  node->input.assign(input);
  serial_lines_[SerialIndex(line)] = std::move(node);
}

// --- Refusals --------------------------------------------------------------

void FakeHost::FailNext(HostOp operation, HostAnswer answer) {
  FailNth(operation, 1, answer);
}

void FakeHost::FailNth(HostOp operation, int n, HostAnswer answer) {
  if (n < 1) throw std::invalid_argument("FakeHost: FailNth needs n >= 1");
  rules_.push_back({operation, "", n - 1, true, answer});
}

void FakeHost::FailAlways(HostOp operation, HostAnswer answer) {
  rules_.push_back({operation, "", 0, false, answer});
}

void FakeHost::FailOn(HostOp operation, std::string_view path, HostAnswer answer) {
  rules_.push_back({operation, Fold(ResolveOrThrow(path)), 0, false, answer});
}

void FakeHost::ClearFailures() { rules_.clear(); }

void FakeHost::SignalDuringNth(HostOp operation, int n, RunSignal signal) {
  if (n < 1) throw std::invalid_argument("FakeHost: SignalDuringNth needs n >= 1");
  signal_rules_.push_back({operation, n - 1, signal});
}

HostAnswer FakeHost::BeginOnHandle(HostOp operation, std::string call, HostHandle handle,
                                   std::optional<FileAccess> refused_access, OpenFile** file) {
  Log(std::move(call));
  *file = Find(handle);
  const HostAnswer refusal = Refusal(operation, *file ? (*file)->key : "");
  if (refusal != HostAnswer::Ok) return refusal;
  if (*file == nullptr || (refused_access && (*file)->access == *refused_access)) {
    return HostAnswer::OtherRefusal;
  }
  return HostAnswer::Ok;
}

HostAnswer FakeHost::Refusal(HostOp operation, std::string_view key) {
  // Every operation asks here before it acts: the place for a signal that
  // comes while the call runs.
  for (auto rule = signal_rules_.begin(); rule != signal_rules_.end();) {
    if (rule->operation != operation || rule->skip-- > 0) {
      ++rule;
      continue;
    }
    SendSignal(rule->signal);
    rule = signal_rules_.erase(rule);
  }
  // Every matching rule sees the call, so that FailNth counts calls that
  // an earlier rule refused.
  const std::string folded = Fold(key);
  std::optional<size_t> fired;
  for (size_t i = 0; i < rules_.size(); ++i) {
    Rule& rule = rules_[i];
    if (rule.operation != operation) continue;
    if (!rule.key.empty() && rule.key != folded) continue;
    if (rule.skip > 0) {
      --rule.skip;
    } else if (!fired) {
      fired = i;
    }
  }
  if (!fired) return HostAnswer::Ok;
  const HostAnswer answer = rules_[*fired].answer;
  if (rules_[*fired].once) rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(*fired));
  return answer;
}

// --- Console ---------------------------------------------------------------

void FakeHost::SetEnvironment(std::string_view variable, std::string_view value) {
  environment_[std::string(variable)] = std::string(value);
}

void FakeHost::UnsetEnvironment(std::string_view variable) {
  environment_.erase(std::string(variable));
}

// --- What the tests check --------------------------------------------------

bool FakeHost::HasFile(std::string_view path) const {
  const std::optional<std::string> key = Resolve(NameOf(path));
  return key && FindFile(*key);
}

bool FakeHost::HasDirectory(std::string_view path) const {
  const std::optional<std::string> key = Resolve(NameOf(path));
  return key && DirectoryExists(*key);
}

std::optional<std::string> FakeHost::FileContent(std::string_view path) const {
  const std::optional<std::string> key = Resolve(NameOf(path));
  const std::optional<std::string> stored = key ? FindFile(*key) : std::nullopt;
  if (!stored) return std::nullopt;
  return files_.at(*stored)->content;
}

std::vector<size_t> FakeHost::WriteSizes(std::string_view path) const {
  const std::optional<std::string> key = Resolve(NameOf(path));
  const std::optional<std::string> stored = key ? FindFile(*key) : std::nullopt;
  if (!stored) return {};
  return files_.at(*stored)->write_sizes;
}

std::vector<std::string> FakeHost::FilePaths() const {
  std::vector<std::string> paths;
  for (const auto& [key, node] : files_) paths.push_back(key);
  return paths;
}

std::string FakeHost::SerialOutput(HostDevice line) const {
  const std::shared_ptr<Node>& node = serial_lines_[SerialIndex(line)];
  return node ? node->content : std::string();
}

std::vector<HostHandle> FakeHost::open_handles() const {
  std::vector<HostHandle> handles;
  for (const auto& [handle, file] : handles_) handles.push_back(handle);
  return handles;
}

std::string FakeHost::PathOf(HostHandle handle) const {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? std::string() : it->second.key;
}

// --- Files -----------------------------------------------------------------

HostAnswer FakeHost::OpenExisting(const HostName& name, FileAccess access,
                                  HostHandle* handle) {
  const std::optional<std::string> key = Resolve(name);
  Log("open " + Shown(name, key) + " " + std::string(AccessName(access)));
  const HostAnswer refusal = Refusal(HostOp::Open, key.value_or(""));
  if (refusal != HostAnswer::Ok) return refusal;
  if (!key) return HostAnswer::PathNotFound;
  if (DirectoryExists(*key)) return HostAnswer::AccessDenied;
  if (!ParentExists(*key)) return HostAnswer::PathNotFound;
  const std::optional<std::string> stored = FindFile(*key);
  if (!stored) return HostAnswer::FileNotFound;
  const std::shared_ptr<Node>& node = files_[*stored];
  if (access != FileAccess::Read && node->read_only) return HostAnswer::AccessDenied;
  *handle = Allocate({node, *stored, access, 0});
  return HostAnswer::Ok;
}

HostAnswer FakeHost::OpenSameFile(const HostName& name, FileAccess access,
                                  const FileIdentity& expected, HostHandle* handle) {
  HostHandle opened = -1;
  const HostAnswer answer = OpenExisting(name, access, &opened);
  if (answer != HostAnswer::Ok) return answer;
  if (IdentityOf(opened) != expected) {
    handles_.erase(opened);
    return HostAnswer::AccessDenied;
  }
  *handle = opened;
  return HostAnswer::Ok;
}

void FakeHost::ReplaceFile(std::string_view path, std::string_view content) {
  const std::string key = ResolveOrThrow(path);
  const std::optional<std::string> stored = FindFile(key);
  if (!stored) throw std::invalid_argument("no such file: " + std::string(path));
  std::shared_ptr<Node> node = NewNode();
  node->content = std::string(content);
  files_[*stored] = node;
}

HostAnswer FakeHost::Create(const HostName& name, FileIdentity* created) {
  const std::optional<std::string> key = Resolve(name);
  Log("create " + Shown(name, key));
  const HostAnswer refusal = Refusal(HostOp::Create, key.value_or(""));
  if (refusal != HostAnswer::Ok) return refusal;
  if (!key) return HostAnswer::PathNotFound;
  if (DirectoryExists(*key)) return HostAnswer::AccessDenied;
  if (!ParentExists(*key)) return HostAnswer::PathNotFound;
  const std::optional<std::string> stored = FindFile(*key);
  if (!stored) {
    files_[*key] = NewNode();
    *created = {FAKE_DEVICE_NUMBER, files_[*key]->inode};
    return HostAnswer::Ok;
  }
  Node& node = *files_[*stored];
  if (node.read_only) return HostAnswer::AccessDenied;
  if (!node.device) node.content.clear();
  *created = {FAKE_DEVICE_NUMBER, node.inode};
  return HostAnswer::Ok;
}

HostAnswer FakeHost::OpenDevice(HostDevice device, FileAccess access,
                                HostHandle* handle) {
  const std::string name = SerialName(device);
  Log("open-device " + name + " " + std::string(AccessName(access)));
  const HostAnswer refusal = Refusal(HostOp::OpenDevice, "");
  if (refusal != HostAnswer::Ok) return refusal;
  const std::shared_ptr<Node>& node = serial_lines_[SerialIndex(device)];
  if (!node) return HostAnswer::UnitNotRecognised;
  *handle = Allocate({node, name, access, 0});
  return HostAnswer::Ok;
}

HostAnswer FakeHost::Close(HostHandle handle) {
  // Released first, as a descriptor is whatever else goes wrong (even the
  // record keeping below running out of memory).
  auto open = handles_.find(handle);
  if (open == handles_.end()) {
    Log("close " + std::to_string(handle));
    const HostAnswer refusal = Refusal(HostOp::Close, "");
    return refusal != HostAnswer::Ok ? refusal : HostAnswer::OtherRefusal;
  }
  const OpenFile file = std::move(open->second);
  handles_.erase(open);
  Log("close " + std::to_string(handle));
  return Refusal(HostOp::Close, file.key);
}

HostAnswer FakeHost::Read(HostHandle handle, char* buffer, size_t size,
                          size_t* delivered) {
  *delivered = 0;
  OpenFile* file = nullptr;
  const HostAnswer begun =
      BeginOnHandle(HostOp::Read, "read " + std::to_string(size), handle, FileAccess::Write, &file);
  if (begun != HostAnswer::Ok) return begun;
  Node& node = *file->node;
  if (node.device) {
    size_t n = std::min(size, node.input.size());
    if (node.chunk > 0) n = std::min(n, node.chunk);
    std::copy_n(node.input.data(), n, buffer);
    node.input.erase(0, n);
    *delivered = n;
    return HostAnswer::Ok;
  }
  const auto position = static_cast<size_t>(file->position);
  if (position >= node.content.size()) return HostAnswer::Ok;
  size_t n = std::min(size, node.content.size() - position);
  if (node.read_limit > 0) n = std::min(n, node.read_limit);
  if (position + n > node.readable) return node.read_refusal;
  std::copy_n(node.content.data() + position, n, buffer);
  file->position += static_cast<int64_t>(n);
  *delivered = n;
  return HostAnswer::Ok;
}

HostAnswer FakeHost::Write(HostHandle handle, const char* bytes, size_t size,
                           size_t* accepted) {
  *accepted = 0;
  OpenFile* file = nullptr;
  const HostAnswer begun =
      BeginOnHandle(HostOp::Write, "write " + std::to_string(size), handle, FileAccess::Read, &file);
  if (begun != HostAnswer::Ok) return begun;
  Node& node = *file->node;
  node.write_sizes.push_back(size);
  if (node.device) {
    node.content.append(bytes, size);
    *accepted = size;
    return HostAnswer::Ok;
  }
  const auto position = static_cast<size_t>(file->position);
  size_t fits = size;
  HostAnswer beyond = HostAnswer::FewerBytesAccepted;
  const auto capacity = capacities_.find(Fold(file->key));
  if (capacity != capacities_.end()) {
    const size_t limit = capacity->second.bytes;
    fits = std::min(size, limit > position ? limit - position : 0);
    beyond = capacity->second.beyond;
    if (capacity->second.whole_calls && fits < size) fits = 0;
  }
  // As on POSIX, writing past the end first fills the gap with zero bytes.
  if (node.content.size() < position + fits) node.content.resize(position + fits, '\0');
  std::copy_n(bytes, fits, node.content.data() + position);
  file->position += static_cast<int64_t>(fits);
  *accepted = fits;
  return fits < size ? beyond : HostAnswer::Ok;
}

HostAnswer FakeHost::Truncate(HostHandle handle) {
  OpenFile* file = nullptr;
  const HostAnswer begun = BeginOnHandle(HostOp::Truncate, "truncate " + std::to_string(handle),
                                         handle, FileAccess::Read, &file);
  if (begun != HostAnswer::Ok) return begun;
  if (!file->node->device) {
    file->node->content.resize(static_cast<size_t>(file->position), '\0');
  }
  return HostAnswer::Ok;
}

HostAnswer FakeHost::Seek(HostHandle handle, int64_t position) {
  OpenFile* file = nullptr;
  const HostAnswer begun =
      BeginOnHandle(HostOp::Seek, "seek " + std::to_string(handle) + " " + std::to_string(position),
                    handle, std::nullopt, &file);
  if (begun != HostAnswer::Ok) return begun;
  if (position < 0) return HostAnswer::OtherRefusal;
  file->position = position;
  return HostAnswer::Ok;
}

HostAnswer FakeHost::Length(HostHandle handle, int64_t* length) {
  OpenFile* file = nullptr;
  const HostAnswer begun = BeginOnHandle(HostOp::Length, "length " + std::to_string(handle),
                                         handle, std::nullopt, &file);
  if (begun != HostAnswer::Ok) return begun;
  *length = file->node->device ? 0 : static_cast<int64_t>(file->node->content.size());
  return HostAnswer::Ok;
}

bool FakeHost::IsCharacterDevice(HostHandle handle) {
  const OpenFile* file = Find(handle);
  return file && file->node->device;
}

bool FakeHost::ReadWouldWait(HostHandle handle) {
  const OpenFile* file = Find(handle);
  return file && file->node->reads_wait;
}

bool FakeHost::IsStream(HostHandle handle) {
  const OpenFile* file = Find(handle);
  return file && file->node->chunk > 0;
}

HostAnswer FakeHost::SetRawTransfer(HostHandle handle) {
  OpenFile* file = nullptr;
  return BeginOnHandle(HostOp::Raw, "raw " + std::to_string(handle), handle, std::nullopt, &file);
}

std::optional<FileIdentity> FakeHost::IdentityOf(HostHandle handle) {
  const OpenFile* file = Find(handle);
  if (!file) return std::nullopt;
  return FileIdentity{FAKE_DEVICE_NUMBER, file->node->inode};
}

std::optional<FileIdentity> FakeHost::IdentityOf(const HostName& name) {
  const std::optional<std::string> key = Resolve(name);
  const std::optional<std::string> stored = key ? FindFile(*key) : std::nullopt;
  if (!stored) return std::nullopt;
  return FileIdentity{FAKE_DEVICE_NUMBER, files_[*stored]->inode};
}

// --- Directories -----------------------------------------------------------

HostAnswer FakeHost::CurrentDirectory(char drive, std::string* directory) {
  const HostAnswer refusal = Refusal(HostOp::CurrentDirectory, "");
  if (refusal != HostAnswer::Ok) return refusal;
  const auto it = working_directories_.find(ToUpperAscii(drive));
  if (it == working_directories_.end()) return HostAnswer::PathNotFound;
  std::string reported = Fold(std::string_view(it->second).substr(1));
  std::replace(reported.begin(), reported.end(), '/', '\\');
  *directory = std::move(reported);
  return HostAnswer::Ok;
}

HostAnswer FakeHost::FindFiles(const HostName& pattern, std::vector<std::string>* names) {
  names->clear();
  const std::optional<std::string> key = Resolve(pattern);
  Log("find " + Shown(pattern, key));
  const HostAnswer refusal = Refusal(HostOp::Find, key.value_or(""));
  if (refusal != HostAnswer::Ok) return refusal;
  if (!key) return HostAnswer::PathNotFound;
  const std::string directory = ParentKey(*key);
  if (!DirectoryExists(directory)) return HostAnswer::PathNotFound;
  if (LastComponent(*key).find_first_of("*?") == std::string::npos) {
    // A plain name matches only the file that opening it would find.
    const std::optional<std::string> stored = FindFile(*key);
    if (stored && !files_[*stored]->device) names->emplace_back(LastComponent(*stored));
    return HostAnswer::Ok;
  }
  for (const auto& [stored, node] : files_) {
    if (node->device || !EqualIgnoringAsciiCase(ParentKey(stored), directory)) continue;
    if (MatchesWildcard(LastComponent(*key), LastComponent(stored))) {
      names->emplace_back(LastComponent(stored));
    }
  }
  return HostAnswer::Ok;
}

HostAnswer FakeHost::Delete(const HostName& name) {
  const std::optional<std::string> key = Resolve(name);
  Log("delete " + Shown(name, key));
  const HostAnswer refusal = Refusal(HostOp::Delete, key.value_or(""));
  if (refusal != HostAnswer::Ok) return refusal;
  if (!key) return HostAnswer::PathNotFound;
  if (DirectoryExists(*key)) return HostAnswer::AccessDenied;
  if (!ParentExists(*key)) return HostAnswer::PathNotFound;
  const std::optional<std::string> stored = FindFile(*key);
  if (!stored) return HostAnswer::FileNotFound;
  const Node& node = *files_[*stored];
  if (node.read_only || node.device) return HostAnswer::AccessDenied;
  // Handles on the file keep its node, as an unlinked file stays readable.
  files_.erase(*stored);
  return HostAnswer::Ok;
}

// Logged and refused as a delete; a file with bytes stays.
HostAnswer FakeHost::DeleteIfEmpty(const HostName& name, bool* kept) {
  *kept = false;
  const std::optional<std::string> key = Resolve(name);
  const std::optional<std::string> stored = key ? FindFile(*key) : std::nullopt;
  if (stored) {
    if (auto it = written_before_delete_.find(name.path); it != written_before_delete_.end()) {
      files_[*stored]->content += it->second;
      written_before_delete_.erase(it);
    }
  }
  if (stored && !files_[*stored]->device && !files_[*stored]->content.empty()) {
    Log("delete " + Shown(name, key) + " kept");
    *kept = true;
    return HostAnswer::Ok;
  }
  return Delete(name);
}

// --- Process and console ---------------------------------------------------

void FakeHost::WriteStandardOutput(std::string_view bytes) {
  standard_output_.append(bytes);
}

std::optional<std::string> FakeHost::Environment(const char* variable) {
  const auto it = environment_.find(variable);
  if (it == environment_.end()) return std::nullopt;
  return it->second;
}

// --- Terminal, keyboard and printer ----------------------------------------

void FakeHost::SetCursorVisible(bool visible) {
  cursor_visible_ = visible;
  console_calls_.push_back(visible ? "show-cursor" : "hide-cursor");
}

void FakeHost::EnterKeyboardMode() {
  if (!stdin_terminal_ || keyboard_mode_) return;
  keyboard_mode_ = true;
  console_calls_.push_back("keyboard-mode");
}

void FakeHost::RestoreKeyboardMode() {
  if (!keyboard_mode_) return;
  keyboard_mode_ = false;
  console_calls_.push_back("restore-keyboard");
}

bool FakeHost::WatchKeys(KeySink* sink) {
  if (!stdin_terminal_) return false;
  if (key_watch_refused_) {
    console_calls_.push_back("watch-keys refused");
    return false;
  }
  key_sink_ = sink;
  console_calls_.push_back("watch-keys");
  return true;
}

void FakeHost::StopWatchingKeys() {
  if (key_sink_ == nullptr) return;
  key_sink_ = nullptr;
  console_calls_.push_back("stop-keys");
}

bool FakeHost::PressKey(char key) {
  if (key_sink_ == nullptr) return false;
  if (!key_sink_->NoteKey(key)) keyboard_buffer_ += key;
  return true;
}

void FakeHost::FlushKeyboard() {
  keyboard_buffer_.clear();
  console_calls_.push_back("flush-keys");
}

bool FakeHost::ReadKey(int /*timeout_ms*/) {
  if (keyboard_buffer_.empty() && !prompt_keys_.empty()) {
    PressKey(prompt_keys_.front());
    prompt_keys_.erase(0, 1);
  }
  if (keyboard_buffer_.empty()) {
    console_calls_.push_back("read-key none");
    return true;
  }
  console_calls_.push_back("read-key " + keyboard_buffer_.substr(0, 1));
  keyboard_buffer_.erase(0, 1);
  return true;
}

void FakeHost::AddPrinter(size_t capacity, HostAnswer refusal) {
  printer_present_ = true;
  printer_capacity_ = capacity;
  printer_refusal_ = refusal;
}

HostAnswer FakeHost::OpenPrinter() {
  console_calls_.push_back("open-printer");
  if (!printer_present_) return HostAnswer::UnitNotRecognised;
  printer_open_ = true;
  return HostAnswer::Ok;
}

HostAnswer FakeHost::WritePrinter(std::string_view bytes) {
  if (!printer_open_) return HostAnswer::UnitNotRecognised;
  const size_t room = printer_capacity_ - std::min(printer_capacity_, printer_output_.size());
  printer_output_.append(bytes.substr(0, room));
  return bytes.size() <= room ? HostAnswer::Ok : printer_refusal_;
}

void FakeHost::ClosePrinter() {
  printer_open_ = false;
  console_calls_.push_back("close-printer");
}

// --- Internals -------------------------------------------------------------

HostName FakeHost::NameOf(std::string_view path) const {
  HostName name;
  name.drive = current_drive_;
  if (path.size() >= 2 && path[1] == ':') {
    name.drive = ToUpperAscii(path[0]);
    path.remove_prefix(2);
  }
  name.path.assign(path);
  std::replace(name.path.begin(), name.path.end(), '\\', '/');
  return name;
}

std::optional<std::string> FakeHost::Resolve(const HostName& name) const {
  const char drive = ToUpperAscii(name.drive);
  std::string_view from = "/";
  if (name.path.empty() || name.path.front() != '/') {
    const auto it = working_directories_.find(drive);
    if (it == working_directories_.end()) return std::nullopt;
    from = it->second;
  }
  return std::string{drive, ':'} + NormalisePath(from, name.path);
}

std::string FakeHost::ResolveOrThrow(std::string_view path) const {
  const std::optional<std::string> key = Resolve(NameOf(path));
  if (!key) throw std::invalid_argument("FakeHost: cannot resolve " + std::string(path));
  return *key;
}

std::optional<std::string> FakeHost::FindFile(std::string_view key) const {
  if (files_.count(std::string(key)) != 0) return std::string(key);
  for (const auto& [stored, node] : files_) {
    if (EqualIgnoringAsciiCase(stored, key)) return stored;
  }
  return std::nullopt;
}

bool FakeHost::DirectoryExists(std::string_view key) const {
  return std::any_of(directories_.begin(), directories_.end(),
                     [key](const std::string& d) { return EqualIgnoringAsciiCase(d, key); });
}

bool FakeHost::ParentExists(std::string_view key) const {
  return DirectoryExists(ParentKey(key));
}

void FakeHost::AddDirectoryChain(const std::string& key) {
  const std::string drive(DrivePart(key));
  std::string path;
  directories_.insert(drive + "/");
  for (std::string_view component : PathComponents(PathPart(key))) {
    path += '/';
    path += component;
    directories_.insert(drive + path);
  }
}

std::shared_ptr<FakeHost::Node> FakeHost::NewNode() {
  auto node = std::make_shared<Node>();
  node->inode = next_inode_++;
  return node;
}

FakeHost::OpenFile* FakeHost::Find(HostHandle handle) {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

HostHandle FakeHost::Allocate(OpenFile file) {
  // The lowest free number, as POSIX hands out descriptors.
  HostHandle handle = FIRST_HANDLE;
  while (handles_.count(handle) != 0) ++handle;
  handles_.emplace(handle, std::move(file));
  return handle;
}

void FakeHost::Log(std::string call) {
  calls_.push_back(std::move(call));
  output_at_call_.push_back(standard_output_.size());
}

}  // namespace calshift
