// PosixHost: the Host of a POSIX system. Every system call of the program
// is made here.
//
// There is one drive, 'C', the root directory '/'; its current directory is
// the working directory. A name on any other drive is PathNotFound. A
// HostName is joined to the working directory unless it begins with '/',
// resolved lexically ("." and ".." never look at the file system), and then
// matched component by component: a component that exists as typed is
// used; otherwise, of the entries equal to it ignoring case (a-z, A-Z), the
// first in byte order; a component that matches nothing keeps the typed
// spelling, so new files are made in the case the user typed.
//
// Handles are POSIX file descriptors; the caller owns each handle it opens
// and must Close it. Every failure is sorted into a HostAnswer by
// ClassifyErrno (host_answers.h); no errno leaves this class.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "host/cursor_answer.h"
#include "host/host.h"

// The status of an open file, as the kernel reports it (sys/stat.h).
struct stat;

namespace calshift {

// Puts back the terminal settings that EnterKeyboardMode changed and shows
// the cursor when SetCursorVisible hid it. Async-signal-safe: a handler that
// ends the process at once calls it first. Does nothing when there is
// nothing to put back.
void RestoreTerminalForExit();
// Before the process stops (SIGTSTP, SIGTTIN, SIGTTOU): the terminal's
// settings and its cursor as they were before the run, the changes kept
// for TakeTerminalAgain.
void PutTerminalBackForStop();
// The process continues (SIGCONT): in the foreground job the keyboard mode,
// the raw transfer and the hidden cursor again; in the background the
// terminal is left alone. Both async-signal-safe, for the main thread's
// handlers.
void TakeTerminalAgain();

class PosixHost final : public Host {
 public:
  // The process's start-up, before anything else opens a file: standard
  // input, output and error that are closed are opened on /dev/null, so
  // that no file the program opens takes their numbers; SIGPIPE and SIGXFSZ
  // are ignored, so that a closed pipe or a file-size limit reaches the
  // program as a failed write; SIGINT, SIGTERM and SIGHUP are caught from
  // here on (unless the parent set them to be ignored), a signal before
  // the run watches being kept for it.
  PosixHost();
  // Puts back the settings of any terminal that is still in raw transfer;
  // leaves its handle open.
  ~PosixHost() override;

  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  // A directory is AccessDenied in every access. ENOENT is FileNotFound when
  // the directory part exists, else PathNotFound. A FIFO opened for writing
  // alone does not wait for a reader: without one it is UnitNotRecognised.
  // A FIFO opened for reading does not wait for a writer in the open: the
  // first read waits instead, and a break ends that wait.
  HostAnswer OpenExisting(const HostName& name, FileAccess access,
                          HostHandle* handle) override;
  // The last component is not followed when it is a symbolic link, unless
  // the link still reaches `expected`; the file opened is checked to be
  // `expected` by device and inode before its handle is given out.
  HostAnswer OpenSameFile(const HostName& name, FileAccess access,
                          const FileIdentity& expected, HostHandle* handle) override;
  // Creates only a name that is not there: an existing name, a symbolic
  // link among them (dangling or not), is AccessDenied. No room for the
  // entry (ENOSPC, EDQUOT) is DirectoryFull.
  HostAnswer Create(const HostName& name, FileIdentity* created) override;
  // SerialLine1 and SerialLine2 are /dev/ttyS0 and /dev/ttyS1. The open
  // does not wait for a modem carrier. A missing node is UnitNotRecognised.
  HostAnswer OpenDevice(HostDevice device, FileAccess access,
                        HostHandle* handle) override;
  // Puts back the settings of a terminal that SetRawTransfer changed.
  HostAnswer Close(HostHandle handle) override;
  // A pipe, FIFO, socket or terminal is waited on with poll beside the
  // break's wake pipe, so a pending break ends the wait.
  HostAnswer Read(HostHandle handle, char* buffer, size_t size,
                  size_t* delivered) override;
  // No room (ENOSPC, EDQUOT), the file-size limit (EFBIG) or a write that
  // takes nothing is FewerBytesAccepted; *accepted always tells how many
  // bytes went.
  HostAnswer Write(HostHandle handle, const char* bytes, size_t size,
                   size_t* accepted) override;
  HostAnswer Truncate(HostHandle handle) override;
  HostAnswer Seek(HostHandle handle, int64_t position) override;
  HostAnswer Length(HostHandle handle, int64_t* length) override;
  // Character devices, FIFOs, pipes and sockets; false when the handle
  // cannot be asked.
  bool IsCharacterDevice(HostHandle handle) override;
  bool IsStream(HostHandle handle) override;
  bool ReadWouldWait(HostHandle handle) override;
  // A terminal's settings are saved (once per handle) and it is switched to
  // raw mode, keeping its signal keys unless the keyboard watch reads it;
  // any other handle is left as it is and answers Ok.
  HostAnswer SetRawTransfer(HostHandle handle) override;
  std::optional<FileIdentity> IdentityOf(HostHandle handle) override;
  // Follows symbolic links; nullopt when the name reaches no file.
  std::optional<FileIdentity> IdentityOf(const HostName& name) override;

  // Always 'C'.
  char CurrentDrive() override;
  // OtherRefusal when the working directory cannot be had (removed under
  // the process); PathNotFound for every drive but 'C'.
  HostAnswer CurrentDirectory(char drive, std::string* directory) override;
  // Regular files, never symbolic links, in the order the directory lists
  // them; a name without * or ? matches only the file that opening it would
  // find. No match is Ok with no names. A missing directory is PathNotFound.
  HostAnswer FindFiles(const HostName& pattern,
                       std::vector<std::string>* names) override;
  // A file the effective user may not write is AccessDenied, whatever the
  // directory would allow.
  HostAnswer Delete(const HostName& name) override;
  // The file is judged on a handle of its own: it is kept when another
  // process has it open (a write lease cannot be had) or it has bytes;
  // while the lease is held no other process can open it. Where no lease
  // can be had (another user's file, a file system without leases), bytes
  // that arrive while the name is removed are put back in a new file of
  // that name.
  HostAnswer DeleteIfEmpty(const HostName& name, bool* kept) override;

  // Standard output that is not a disk file is written in pieces a pipe
  // takes without blocking; once a break is pending, bytes that find no
  // room within STDOUT_GIVE_UP_MS are dropped, and so is all that follows.
  void WriteStandardOutput(std::string_view bytes) override;
  bool StandardInputIsTerminal() override;
  bool StandardOutputIsTerminal() override;
  // The width of the first of standard output, standard error and standard
  // input that is a terminal; 0 when none is.
  int TerminalColumns() override;
  std::optional<std::string> Environment(const char* variable) override;
  void WatchSignals(SignalSink* sink) override;
  void StopWatchingSignals() override;
  void NoteBreakPending() override;
  void NoteBreakTaken() override;

  static constexpr int STDOUT_GIVE_UP_MS = 100;

  // Fails (nullopt) when standard output cannot be asked.
  std::optional<FileIdentity> StandardOutputIdentity() override;
  // Asks with ESC [ 6 n on standard input's terminal when it is the one on
  // standard output, else on /dev/tty; the answer is read without echo.
  // When it is standard input's terminal, an answer that comes too late is
  // read by the keyboard watch and dropped, and the end of the watch waits
  // for it up to a second after the question.
  // Here and in the keyboard calls below, a terminal on which the process
  // is not in the foreground job is left alone (it would be stopped).
  std::optional<CursorPosition> AskCursorPosition() override;
  // ESC [ ? 25 l and ESC [ ? 25 h on standard output.
  void SetCursorVisible(bool visible) override;

  void EnterKeyboardMode() override;
  void RestoreKeyboardMode() override;
  // The keys are read on a thread of their own, which holds SIGINT, SIGTERM
  // and SIGHUP blocked so that they reach the program's main thread, and
  // the job signals, whose handlers change the terminal. While the process
  // is not in the terminal's foreground job, the thread does not read it.
  bool WatchKeys(KeySink* sink) override;
  void StopWatchingKeys() override;
  void FlushKeyboard() override;
  bool ReadKey(int timeout_ms) override;

  // /dev/lp0, opened for writing without O_CREAT: as root a create would
  // leave a plain file where the device belongs.
  HostAnswer OpenPrinter() override;
  HostAnswer WritePrinter(std::string_view bytes) override;
  void ClosePrinter() override;

 private:
  // Bytes read ahead from a regular file opened for reading only: the
  // caller asks for small blocks, the kernel is asked for large ones.
  struct ReadAhead {
    std::unique_ptr<char[]> bytes;
    size_t count = 0;     // valid bytes in `bytes`
    size_t position = 0;  // next byte to hand out
  };
  static constexpr size_t READ_AHEAD_BYTES = 64 * 1024;

  // A descriptor just opened, and `status` of it, becomes the handle: a
  // directory is refused (it opens read-only, but it is no file to read), a
  // regular file opened for reading only gets its read-ahead, and anything
  // but a regular file is marked as one whose reads may wait.
  HostAnswer TakeOpened(int descriptor, FileAccess access, const struct ::stat& status,
                        HostHandle* handle);
  // Writes to handles that may wait for room (not disk files).
  HostAnswer WriteWaiting(HostHandle handle, const char* bytes, size_t size, size_t* accepted);
  // Whether the descriptor is the terminal that standard input is.
  static bool IsStandardInputTerminal(int descriptor);
  // A handle on standard input's terminal is read from the keyboard buffer
  // while the keys are watched: the watch reads every key typed there, and
  // a second reader of the terminal would take bytes from it, Ctrl+C among
  // them. What the watch does not consume reaches the handle, in order.
  bool ReadsTypedKeys(HostHandle handle) const;
  // Waits until a key is there, the terminal has ended (no bytes: the end)
  // or a break is pending (Interrupted).
  HostAnswer ReadTypedKeys(char* buffer, size_t size, size_t* delivered);
  bool TypedKeyWaiting() const;

  // Handles switched to raw transfer; their old settings are in the
  // terminal registry (host_posix_saved_terminals.h).
  std::unordered_set<HostHandle> raw_terminals_;
  std::unordered_map<HostHandle, ReadAhead> read_ahead_;
  HostHandle printer_ = -1;
  // Handles that are not disk files: pipes, FIFOs, sockets, devices.
  std::unordered_set<HostHandle> waitable_;
  // Handles on standard input's terminal.
  std::unordered_set<HostHandle> keyboard_terminals_;
  bool stdout_waits_ = false;
  bool stdout_given_up_ = false;
  // What the cursor question leaves to the keyboard thread, when it asked
  // the terminal on standard input before the thread started: the keys
  // typed while it waited, and an answer that may still come (its first
  // bytes may be in already). The thread takes them over when it starts.
  std::string keys_typed_during_question_;
  CursorAnswerScanner late_answer_;
  bool answer_outstanding_ = false;
  std::chrono::steady_clock::time_point question_asked_at_;
};

}  // namespace calshift
