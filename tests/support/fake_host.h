// An in-memory Host for unit tests.
//
// FakeHost keeps drives, directories and files in memory and behaves like
// PosixHost where the program can tell: names are resolved lexically
// ("." and ".." as in the full name, ".." at the root stays there), files
// and directories are found whatever the case of their letters (an exact
// spelling wins, else the first match in byte order), and a file that does
// not exist is created in the spelling it was named with. Handles have
// positions; reads, writes, truncation, seeks and lengths act like a real
// file's.
//
// Set-up helpers take a path as "X:\DIR\NAME", "X:/dir/name" or a name
// relative to the drive's current directory ("in.ics"); a missing drive
// prefix means the current drive. They create missing parent directories.
// A helper given a path it cannot use (no such file, a relative name on a
// drive without a current directory) throws std::invalid_argument, so a
// broken test set-up fails loudly.
//
// Record keeping, for the tests to check:
//   - calls(): every file operation in order, refused ones too, as short
//     strings: "open C:/DATA/in.ics read" (or "write", "readwrite"),
//     "create C:/DATA/out.vcs", "open-device serial1 read", "close 3",
//     "read 512", "write 512" (the size asked for), "truncate 3",
//     "seek 3 0", "length 3", "raw 3", "find C:/DATA/*.ICS",
//     "delete C:/DATA/a.ics". Paths are the resolved absolute names as
//     spelled in the request ("D:a.ics" when the drive has no current
//     directory). Directory and console queries are not listed.
//   - standard_output(): every byte written to standard output.
//   - open_handles(): the handles open now.
// OpenSameFile is logged and refused as "open" is.
//
// Refusals: any operation can be made to answer any HostAnswer. The names
// of the operations are those of calls() ("open", "create", "open-device",
// "close", "read", "write", "truncate", "seek", "length", "raw", "find",
// "delete") plus "cwd" for CurrentDirectory. A refused call changes nothing
// (a refused write or read moves no byte, *accepted or *delivered is 0),
// except that a refused close still releases the handle, as on POSIX. An
// unknown operation name throws std::invalid_argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace calshift {

// The operations a test can refuse, or have a signal arrive during, by a
// typed name. The call log names them as HostOpName does.
enum class HostOp : uint8_t {
  Open,  // OpenExisting and OpenSameFile
  Create,
  OpenDevice,
  Close,
  Read,
  Write,
  Truncate,
  Seek,
  Length,
  Raw,  // SetRawTransfer
  Find,
  Delete,
  CurrentDirectory,
};
// "open", "create", "open-device", "close", "read", "write", "truncate",
// "seek", "length", "raw", "find", "delete", "cwd".
std::string_view HostOpName(HostOp op);
// The operation a call of the log begins with; throws for any other name.
HostOp HostOpNamed(std::string_view name);
inline std::ostream& operator<<(std::ostream& out, HostOp op) { return out << HostOpName(op); }

class FakeHost final : public Host {
 public:
  // Drive C only, its current directory the root, no files; standard
  // input and output are not terminals; no environment variables.
  FakeHost();

  // --- Drives and directories ---------------------------------------------
  void set_current_drive(char drive);
  // Makes `directory` ("DATA\\SUB", "data/sub", "" for the root) the
  // drive's current directory, creating it and the drive if needed. It is
  // reported in capitals with '\' separators; files named relative to it
  // are spelled as given here.
  void set_current_directory(std::string_view directory, char drive = 'C');
  // From now on the drive has no current directory: CurrentDirectory is
  // refused with PathNotFound, as for a drive that does not exist.
  void clear_current_directory(char drive = 'C');
  void AddDirectory(std::string_view path);

  // --- Files --------------------------------------------------------------
  // The file spelled exactly so, with `content` (replacing an existing one
  // of that spelling); names differing only in case are separate files.
  void AddFile(std::string_view path, std::string_view content = {});
  void SetReadOnly(std::string_view path, bool read_only = true);
  // A character device at `path` (like /dev/tty): reads deliver `input`
  // and then the end; written bytes are kept, see FileContent.
  void AddCharacterDevice(std::string_view path, std::string_view input = {});
  // `link` names the same file as `existing` (one identity, one content).
  void AddHardLink(std::string_view existing, std::string_view link);
  // Puts another file with `content` in the place of the file at `path`,
  // as a rename over it would: handles open on the old one keep it.
  void ReplaceFile(std::string_view path, std::string_view content);
  // The file at `path`, now or once created, holds at most `bytes` bytes:
  // a write beyond that accepts what fits and answers `beyond` (a short
  // count, or a refusal after the bytes that fit, as a host's write loop
  // reports it).
  void SetCapacity(std::string_view path, size_t bytes,
                   HostAnswer beyond = HostAnswer::FewerBytesAccepted);
  // The same limit kept by a host that refuses a call whole: a write that
  // would take the file beyond `bytes` takes nothing and answers `refusal`.
  void RefuseWritesBeyond(std::string_view path, size_t bytes, HostAnswer refusal);
  // A read of the file at `path` that would deliver its byte at `offset`,
  // or one after it, delivers nothing and answers `refusal`.
  void RefuseReadsBeyond(std::string_view path, size_t offset, HostAnswer refusal);
  // Every read of the device at `path` waits before it delivers, as a pipe
  // does whose sender is slower than its reader.
  void MakeReadsWait(std::string_view path);
  // Reads of the file at `path` deliver at most `bytes` bytes each, as a
  // host may deliver less than asked.
  void LimitReads(std::string_view path, size_t bytes);
  // A pipe at `path`: a character device and a stream, whose reads deliver
  // `input` at most `chunk` bytes at a time, then the end.
  void AddPipe(std::string_view path, std::string_view input, size_t chunk);
  // OpenDevice of that serial line succeeds and reads deliver `input`;
  // without this call OpenDevice answers UnitNotRecognised.
  void AddSerialLine(HostDevice line, std::string_view input = {});

  // --- Refusals -----------------------------------------------------------
  // The next call of `operation` answers `answer`; several queue up.
  void FailNext(HostOp operation, HostAnswer answer);
  // The n-th call of `operation` from now (n >= 1) answers `answer`, once.
  void FailNth(HostOp operation, int n, HostAnswer answer);
  // Every call of `operation` answers `answer`.
  void FailAlways(HostOp operation, HostAnswer answer);
  // Every call of `operation` on the file at `path` answers `answer`; for
  // handle operations, the file the handle was opened under.
  void FailOn(HostOp operation, std::string_view path, HostAnswer answer);
  void ClearFailures();
  // While the n-th call of `operation` from now (n >= 1) runs, `signal`
  // arrives, as it would from outside during a slow call; once.
  void SignalDuringNth(HostOp operation, int n, RunSignal signal);

  // --- Console ------------------------------------------------------------
  void set_standard_input_is_terminal(bool yes) { stdin_terminal_ = yes; }
  void set_standard_output_is_terminal(bool yes) { stdout_terminal_ = yes; }
  void set_terminal_columns(int columns) { terminal_columns_ = columns; }
  void SetEnvironment(std::string_view variable, std::string_view value);
  void UnsetEnvironment(std::string_view variable);
  // The terminal's answer to the cursor question; none: it does not answer.
  void set_cursor_answer(std::optional<CursorPosition> at) { cursor_answer_ = at; }
  void set_standard_output_identity(std::optional<FileIdentity> id) { stdout_identity_ = id; }

  // --- Keyboard -----------------------------------------------------------
  // A key typed now: the watch (when it watches) sees it first; a key it
  // does not consume goes into the keyboard buffer. False when no watch
  // runs (the key is then lost, as on a redirected standard input).
  bool PressKey(char key);
  // Another process writes `bytes` into the file at `path` just before the
  // next DeleteIfEmpty of it judges it, as if it came while the delete ran.
  void WriteBeforeDeleteIfEmpty(std::string_view path, std::string_view bytes) {
    written_before_delete_[std::string(path)] = std::string(bytes);
  }
  // The keyboard watch cannot run (no thread to be had): WatchKeys fails.
  void refuse_key_watch() { key_watch_refused_ = true; }
  // Keys the user types once the program waits in ReadKey, one per wait.
  void KeysAtPrompt(std::string_view keys) { prompt_keys_ += keys; }
  bool keyboard_mode() const { return keyboard_mode_; }
  bool watching_keys() const { return key_sink_ != nullptr; }
  const std::string& keyboard_buffer() const { return keyboard_buffer_; }
  bool cursor_visible() const { return cursor_visible_; }
  // Terminal and keyboard events in order: "keyboard-mode", "watch-keys",
  // "flush-keys", "read-key x" (the key taken), "read-key none" (nothing
  // to take: answered as if a key came), "stop-keys", "restore-keyboard",
  // "hide-cursor", "show-cursor", "open-printer", "close-printer".
  const std::vector<std::string>& console_calls() const { return console_calls_; }

  // --- Printer ------------------------------------------------------------
  // Without this call there is no printer: OpenPrinter answers
  // UnitNotRecognised. With it, the printer takes `capacity` bytes and then
  // refuses every further write with `refusal`.
  void AddPrinter(size_t capacity = SIZE_MAX, HostAnswer refusal = HostAnswer::Ok);
  const std::string& printer_output() const { return printer_output_; }

  // --- What the tests check -----------------------------------------------
  bool HasFile(std::string_view path) const;
  bool HasDirectory(std::string_view path) const;
  // A file's bytes (for a character device: the bytes written to it).
  std::optional<std::string> FileContent(std::string_view path) const;
  // The sizes asked for by each Write to the file, in order.
  std::vector<size_t> WriteSizes(std::string_view path) const;
  // Every file as "X:/path" in its stored spelling, in byte order.
  std::vector<std::string> FilePaths() const;
  std::string SerialOutput(HostDevice line) const;
  const std::vector<std::string>& calls() const { return calls_; }
  // How many bytes standard output had been given when calls()[index] was
  // made: what a reader could see by then.
  size_t standard_output_at_call(size_t index) const { return output_at_call_.at(index); }
  void ClearCalls() {
    calls_.clear();
    output_at_call_.clear();
  }
  const std::string& standard_output() const { return standard_output_; }
  void ClearStandardOutput() { standard_output_.clear(); }
  std::vector<HostHandle> open_handles() const;
  // The "X:/path" a handle was opened under ("serial1" for a serial line);
  // empty for a handle that is not open.
  std::string PathOf(HostHandle handle) const;

  // --- Host ---------------------------------------------------------------
  HostAnswer OpenExisting(const HostName& name, FileAccess access,
                          HostHandle* handle) override;
  HostAnswer OpenSameFile(const HostName& name, FileAccess access,
                          const FileIdentity& expected, HostHandle* handle) override;
  HostAnswer Create(const HostName& name, FileIdentity* created) override;
  HostAnswer OpenDevice(HostDevice device, FileAccess access,
                        HostHandle* handle) override;
  HostAnswer Close(HostHandle handle) override;
  HostAnswer Read(HostHandle handle, char* buffer, size_t size,
                  size_t* delivered) override;
  HostAnswer Write(HostHandle handle, const char* bytes, size_t size,
                   size_t* accepted) override;
  HostAnswer Truncate(HostHandle handle) override;
  HostAnswer Seek(HostHandle handle, int64_t position) override;
  HostAnswer Length(HostHandle handle, int64_t* length) override;
  bool IsCharacterDevice(HostHandle handle) override;
  bool IsStream(HostHandle handle) override;
  bool ReadWouldWait(HostHandle handle) override;
  HostAnswer SetRawTransfer(HostHandle handle) override;
  std::optional<FileIdentity> IdentityOf(HostHandle handle) override;
  std::optional<FileIdentity> IdentityOf(const HostName& name) override;
  char CurrentDrive() override { return current_drive_; }
  HostAnswer CurrentDirectory(char drive, std::string* directory) override;
  HostAnswer FindFiles(const HostName& pattern,
                       std::vector<std::string>* names) override;
  HostAnswer Delete(const HostName& name) override;
  HostAnswer DeleteIfEmpty(const HostName& name, bool* kept) override;
  void WriteStandardOutput(std::string_view bytes) override;
  bool StandardInputIsTerminal() override { return stdin_terminal_; }
  bool StandardOutputIsTerminal() override { return stdout_terminal_; }
  int TerminalColumns() override { return terminal_columns_; }
  std::optional<std::string> Environment(const char* variable) override;
  void WatchSignals(SignalSink* sink) override { signal_sink_ = sink; }
  void StopWatchingSignals() override { signal_sink_ = nullptr; }
  std::optional<FileIdentity> StandardOutputIdentity() override { return stdout_identity_; }
  std::optional<CursorPosition> AskCursorPosition() override { return cursor_answer_; }
  void SetCursorVisible(bool visible) override;
  void EnterKeyboardMode() override;
  void RestoreKeyboardMode() override;
  bool WatchKeys(KeySink* sink) override;
  void StopWatchingKeys() override;
  void FlushKeyboard() override;
  bool ReadKey(int timeout_ms) override;
  HostAnswer OpenPrinter() override;
  HostAnswer WritePrinter(std::string_view bytes) override;
  void ClosePrinter() override;
  void NoteBreakPending() override { break_pending_ = true; }
  void NoteBreakTaken() override {}
  // Whether a break has been noted as pending since the host was made.
  bool break_pending() const { return break_pending_; }

  // Delivers a signal as the real host's handler would; false when no one
  // watches.
  bool SendSignal(RunSignal signal) {
    if (signal_sink_ == nullptr) return false;
    signal_sink_->NoteSignal(signal);
    return true;
  }
  bool watching_signals() const { return signal_sink_ != nullptr; }

 private:
  SignalSink* signal_sink_ = nullptr;
  bool break_pending_ = false;
  struct Node {
    uint64_t inode = 0;
    bool read_only = false;
    bool device = false;
    size_t chunk = 0;  // a pipe's largest delivery; 0 for other nodes
    size_t read_limit = 0;  // a file's largest delivery; 0: as asked
    size_t readable = SIZE_MAX;  // reads reaching this offset are refused
    HostAnswer read_refusal = HostAnswer::Ok;
    bool reads_wait = false;  // a device whose every read waits first
    std::string content;  // a file's bytes; the bytes written to a device
    std::string input;    // a device's bytes not yet read
    std::vector<size_t> write_sizes;
  };
  struct OpenFile {
    std::shared_ptr<Node> node;
    std::string key;  // "X:/path" as stored, or "serial1"
    FileAccess access = FileAccess::Read;
    int64_t position = 0;
  };
  struct Rule {
    HostOp operation;
    std::string key;  // empty: any file
    int skip = 0;     // matching calls to let pass first
    bool once = false;
    HostAnswer answer = HostAnswer::Ok;
  };

  // A set-up path ("X:\DIR\NAME", "name") as the program would name it.
  HostName NameOf(std::string_view path) const;
  // "X:/path" for a name; nullopt for a relative name on a drive without
  // a current directory.
  std::optional<std::string> Resolve(const HostName& name) const;
  std::string ResolveOrThrow(std::string_view path) const;
  // The stored key that `key` stands for, found whatever its case.
  std::optional<std::string> FindFile(std::string_view key) const;
  // The key of the file stored for `path`; throws when there is none.
  std::string ExistingFileKey(std::string_view path) const;
  bool DirectoryExists(std::string_view key) const;
  bool ParentExists(std::string_view key) const;
  void AddDirectoryChain(const std::string& key);
  std::shared_ptr<Node> NewNode();

  void Log(std::string call);
  // The answer of the first refusal rule that takes this call, or Ok.
  HostAnswer Refusal(HostOp operation, std::string_view key);
  // The start of every call on a handle: logged as `call`, asked of the
  // refusal rules by the file the handle was opened under, and refused as
  // any other refusal when the handle is not open, or open only for
  // `refused_access`. *file: the open file.
  HostAnswer BeginOnHandle(HostOp operation, std::string call, HostHandle handle,
                           std::optional<FileAccess> refused_access, OpenFile** file);
  OpenFile* Find(HostHandle handle);
  HostHandle Allocate(OpenFile file);

  char current_drive_ = 'C';
  std::map<char, std::string> working_directories_;  // "/DATA/SUB", "/"
  std::set<std::string> directories_;                // "C:/", "C:/DATA"
  std::map<std::string, std::shared_ptr<Node>> files_;
  struct Capacity {
    size_t bytes = 0;
    HostAnswer beyond = HostAnswer::FewerBytesAccepted;
    bool whole_calls = false;  // a call that does not fit takes nothing
  };
  std::map<std::string, Capacity> capacities_;       // by folded key
  std::shared_ptr<Node> serial_lines_[2];
  std::map<HostHandle, OpenFile> handles_;
  std::vector<Rule> rules_;
  struct SignalRule {
    HostOp operation;
    int skip = 0;  // calls to let pass first
    RunSignal signal = RunSignal::Terminate;
  };
  std::vector<SignalRule> signal_rules_;
  std::vector<std::string> calls_;
  std::vector<size_t> output_at_call_;
  std::string standard_output_;
  std::map<std::string, std::string> environment_;
  bool stdin_terminal_ = false;
  bool stdout_terminal_ = false;
  int terminal_columns_ = 0;
  std::optional<CursorPosition> cursor_answer_;
  std::optional<FileIdentity> stdout_identity_;
  KeySink* key_sink_ = nullptr;
  bool key_watch_refused_ = false;
  std::map<std::string, std::string> written_before_delete_;
  bool keyboard_mode_ = false;
  bool cursor_visible_ = true;
  std::string keyboard_buffer_;
  std::string prompt_keys_;
  std::vector<std::string> console_calls_;
  bool printer_present_ = false;
  bool printer_open_ = false;
  size_t printer_capacity_ = 0;
  HostAnswer printer_refusal_ = HostAnswer::Ok;
  std::string printer_output_;
  uint64_t next_inode_ = 1;
};

}  // namespace calshift
