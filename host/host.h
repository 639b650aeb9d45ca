// The machine services that calshift uses, behind two small interfaces.
//
// Every call that reaches the operating system goes through Host, which is
// made of two parts so that each user gets only the narrow one it needs:
//   - FileHost: files, directories, lengths, deletes (the file layer);
//   - ConsoleHost: standard output, the terminal, the keys, the
//     environment and the signals (the console, the run ends, the poll).
// The real implementation is PosixHost (host_posix.h); tests put a fake in
// its place. A host answers with a HostAnswer: success, a refusal class or a
// hardware condition. It never decides a run-time error number; the channel
// layer maps answers to numbers in one table (channel_failures.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calshift {

// What the host says about one request.
enum class HostAnswer : uint8_t {
  Ok,
  // Refusal classes.
  PathNotFound,
  FileNotFound,
  AccessDenied,
  SharingViolation,
  DirectoryFull,
  FewerBytesAccepted,
  OtherRefusal,
  // Not a refusal: a break became pending while the request waited (or
  // before a read began), so the request gave up; the run ends through the
  // break with what the host accepted until then.
  Interrupted,
  // Hardware conditions.
  WriteProtected,
  UnitNotRecognised,
  DriveNotReady,
  MediumNotRecognised,
  DeviceNotReady,
  WriteFault,
  OutOfPaper,
  HardwareOther,
};

// True for the hardware conditions, which abandon the operation at once.
constexpr bool IsHardwareCondition(HostAnswer answer) {
  return answer >= HostAnswer::WriteProtected;
}

// A file as the host is asked for it: the drive letter (capital) and the
// path in the spelling the user typed, with '/' separators. A path that
// begins with '/' starts at the drive's root; any other is relative to the
// drive's current directory. "." and ".." components may remain; the host
// resolves them lexically, as the full name does.
struct HostName {
  char drive = 'C';
  std::string path;
};

// Identity of a host file, to tell that two names reach the same file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class FileAccess : uint8_t { Read, Write, ReadWrite };

// The devices with a name of their own that the host may open.
enum class HostDevice : uint8_t { SerialLine1, SerialLine2 };

using HostHandle = int;

enum class RunSignal : uint8_t {
  Interrupt,  // acts as the break key
  Terminate,  // ends the run at the next step, paused or not
};

// Told about the signals that end a run. Called from a signal handler:
// an implementation may only set atomic flags.
class SignalSink {
 public:
  virtual void NoteSignal(RunSignal signal) = 0;

 protected:
  ~SignalSink() = default;
};

// Told about every byte that arrives from the keyboard. Called on the
// keyboard's own thread: an implementation may only set atomic flags.
class KeySink {
 public:
  // Returns true when the key is consumed; a key not consumed goes into
  // the keyboard buffer, where ReadKey finds it.
  virtual bool NoteKey(char key) = 0;

 protected:
  ~KeySink() = default;
};

// Where the terminal's cursor stands, counted from 1.
struct CursorPosition {
  int row = 1;
  int column = 1;
};

// Files and directories, for the file layer.
class FileHost {
 public:
  // --- Files -------------------------------------------------------------
  // Opens an existing file. A directory is refused as AccessDenied.
  virtual HostAnswer OpenExisting(const HostName& name, FileAccess access,
                                  HostHandle* handle) = 0;
  // Opens the file `name` reaches only when it is still the file `expected`
  // (one seen open before): a symbolic link or another file put in its
  // place meanwhile is AccessDenied, and nothing else is opened for it.
  virtual HostAnswer OpenSameFile(const HostName& name, FileAccess access,
                                  const FileIdentity& expected, HostHandle* handle) = 0;
  // Creates the file with length 0 (mode 0666 less the umask) and closes
  // it; *created tells which file was made.
  virtual HostAnswer Create(const HostName& name, FileIdentity* created) = 0;
  virtual HostAnswer OpenDevice(HostDevice device, FileAccess access,
                                HostHandle* handle) = 0;
  virtual HostAnswer Close(HostHandle handle) = 0;
  // Reads up to `size` bytes; *delivered == 0 means the end. Once a break
  // is pending every read answers Interrupted, and a read that waits for
  // bytes gives up when one becomes pending.
  virtual HostAnswer Read(HostHandle handle, char* buffer, size_t size,
                          size_t* delivered) = 0;
  // Writes `size` bytes; on a short count *accepted tells how many went.
  // A write that waits for room (a pipe, a terminal, a serial line) gives
  // up with Interrupted when a break becomes pending; a disk file takes
  // every byte, so that the closing sequence loses nothing.
  virtual HostAnswer Write(HostHandle handle, const char* bytes, size_t size,
                           size_t* accepted) = 0;
  // Cuts the file at its current position.
  virtual HostAnswer Truncate(HostHandle handle) = 0;
  virtual HostAnswer Seek(HostHandle handle, int64_t position) = 0;
  // The file's length, leaving its position where it was.
  virtual HostAnswer Length(HostHandle handle, int64_t* length) = 0;
  // True when the handle is a character device, FIFO, pipe or socket.
  virtual bool IsCharacterDevice(HostHandle handle) = 0;
  // True when the handle is a FIFO, pipe or socket: a read delivers what
  // is there (waiting only while nothing is), so it may ask for a block.
  virtual bool IsStream(HostHandle handle) = 0;
  // True when a read of a device would have to wait: nothing has arrived
  // and the sender is still there. A disk file never waits.
  virtual bool ReadWouldWait(HostHandle handle) = 0;
  // Switches a terminal to raw transfer; other devices need nothing.
  virtual HostAnswer SetRawTransfer(HostHandle handle) = 0;
  virtual std::optional<FileIdentity> IdentityOf(HostHandle handle) = 0;
  virtual std::optional<FileIdentity> IdentityOf(const HostName& name) = 0;

  // --- Directories -------------------------------------------------------
  virtual char CurrentDrive() = 0;
  // The drive's current directory without drive and leading backslash,
  // in capitals with '\' separators ("" at the root). Refused for a drive
  // that has no current directory.
  virtual HostAnswer CurrentDirectory(char drive, std::string* directory) = 0;
  // The names of the ordinary files in the directory of `pattern` whose
  // names match its last component (* and ?, letters in either case).
  virtual HostAnswer FindFiles(const HostName& pattern,
                               std::vector<std::string>* names) = 0;
  // Deletes a file; a file the user may not write is AccessDenied.
  virtual HostAnswer Delete(const HostName& name) = 0;
  // Deletes the file only when it is empty at the moment it is deleted:
  // bytes that another process writes into it before it is gone, or while
  // it is deleted, stay in a file of that name. *kept tells that the file
  // was left in place (it was not empty, or it might grow); Ok then.
  // Refusals as for Delete.
  virtual HostAnswer DeleteIfEmpty(const HostName& name, bool* kept) = 0;

 protected:
  ~FileHost() = default;
};

// Standard output, the terminal, the process, for the console and the
// run ends.
class ConsoleHost {
 public:
  // --- Process and console -----------------------------------------------
  // Writes to standard output; failures are not reported. Once a break is
  // pending, bytes that a reader does not take soon are dropped.
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  virtual bool StandardInputIsTerminal() = 0;
  virtual bool StandardOutputIsTerminal() = 0;
  // Columns of the terminal, or 0 when there is none.
  virtual int TerminalColumns() = 0;
  virtual std::optional<std::string> Environment(const char* variable) = 0;
  // From now on SIGINT reaches `sink` as Interrupt, SIGTERM and SIGHUP as
  // Terminate; a signal that the parent set to be ignored stays ignored.
  // StopWatchingSignals detaches the sink.
  virtual void WatchSignals(SignalSink* sink) = 0;
  virtual void StopWatchingSignals() = 0;
  // A break has been noted and waits for the poll: from now on no request
  // waits for it. Safe from a signal handler and from any thread.
  virtual void NoteBreakPending() = 0;
  // The break has been taken: the run ends through it. Requests still do
  // not wait, but a signal from now on is a new request, not the second
  // one while a break waits.
  virtual void NoteBreakTaken() = 0;

  // --- Screen --------------------------------------------------------------
  // The identity of the file standard output writes to; nullopt when it
  // cannot be had.
  virtual std::optional<FileIdentity> StandardOutputIdentity() = 0;
  // Asks the terminal on standard output where its cursor is; nullopt when
  // it does not answer within 100 ms. Keys typed on standard input's
  // terminal meanwhile reach the keyboard watch once it starts, and an
  // answer that comes later is no key.
  virtual std::optional<CursorPosition> AskCursorPosition() = 0;
  // Hides or shows the terminal's cursor on standard output at once.
  virtual void SetCursorVisible(bool visible) = 0;

  // --- Keyboard --------------------------------------------------------------
  // When standard input is a terminal: saves its settings and switches it
  // to non-canonical, no-echo mode with its signal keys and flow control
  // off; otherwise nothing. RestoreKeyboardMode puts the saved settings
  // back; later calls do nothing.
  virtual void EnterKeyboardMode() = 0;
  virtual void RestoreKeyboardMode() = 0;
  // When standard input is a terminal in keyboard mode, every byte typed
  // on it reaches `sink` as it arrives, those typed before the call among
  // them; StopWatchingKeys ends that. False when the keys are not watched:
  // standard input is no terminal, or the watch cannot run (the caller
  // then puts the keyboard mode back, so that Ctrl+C raises SIGINT).
  virtual bool WatchKeys(KeySink* sink) = 0;
  virtual void StopWatchingKeys() = 0;
  // Discards every key in the keyboard buffer.
  virtual void FlushKeyboard() = 0;
  // Takes one key from the keyboard buffer, waiting up to `timeout_ms` for
  // one. False when none came; true also when the keyboard has ended (the
  // terminal hung up) or no keyboard is watched.
  virtual bool ReadKey(int timeout_ms) = 0;

  // --- Printer ---------------------------------------------------------------
  // The first printer, for the echo of screen output. Opening never creates
  // anything; a missing printer is UnitNotRecognised.
  virtual HostAnswer OpenPrinter() = 0;
  virtual HostAnswer WritePrinter(std::string_view bytes) = 0;
  virtual void ClosePrinter() = 0;

 protected:
  ~ConsoleHost() = default;
};

// Both parts, as one machine; what the driver and main hand around.
class Host : public FileHost, public ConsoleHost {
 public:
  virtual ~Host() = default;
};

}  // namespace calshift
