// Runs the built calshift binary on a pseudo-terminal and shows what it
// wrote through a real terminal emulator (libvterm), so that tests compare
// the rows a user sees, not escape sequences.
//
// The emulator answers the terminal's questions (the cursor position) as a
// terminal would, unless told to stay silent. Keys are written to the
// terminal's input; signals go to the program. The terminal's settings
// can be read at any time from the slave side, which the session keeps
// open, to compare them before and after a run.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/terminal_settings.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

struct PtyOptions {
  int rows = 24;
  int columns = 80;
  std::string lang = "C.UTF-8";  // the locale the program sees
  // Shown on the terminal before the program starts (a shell's line), as
  // bytes the emulator takes; the program's cursor question sees where it
  // left the cursor.
  std::string shown_before;
  bool answers_cursor_question = true;
  // Standard output to this file (in the run's directory) instead of the
  // terminal.
  std::optional<std::string> stdout_file;
  // Standard input from /dev/null instead of the terminal.
  bool stdin_from_null = false;
  // Run in the child just before the program starts, with the terminal on
  // its standard streams and the run's directory as its working directory:
  // closes streams, sets limits, refuses files.
  std::function<void()> in_child;
  // Started instead of the program (an interactive shell, say), with the
  // program's path in the environment as CALSHIFT.
  std::vector<std::string> command;
};

class PtySession {
 public:
  PtySession(const std::string& dir, const std::vector<std::string>& args,
             const PtyOptions& options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Keys typed on the terminal.
  void Type(const std::string& keys);
  void Signal(int signal_number);
  // To the terminal's foreground job, as its signal keys send them.
  void SignalForeground(int signal_number);
  // The terminal's foreground process group, and the started process: a
  // shell's job runs in a group of its own.
  pid_t ForegroundGroup() const;
  pid_t pid() const { return child_; }

  // Takes what the program wrote for `time`.
  void Pump(std::chrono::milliseconds time);
  // Takes output until `done` holds or `limit` passes; returns `done()`.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  // Until some row of the screen contains `text`.
  bool WaitForText(const std::string& text,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  // True while the program has not ended.
  bool Running();
  // Waits for the end (at most `limit`) and takes the rest of the output;
  // the exit status, or 128 + signal, or -1 when it did not end in time
  // (it is then killed).
  int Finish(std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

  // Row r (1 = top) as UTF-8, trailing blanks removed.
  std::string Row(int r) const;
  // The rows from `first` down to the last row that is not blank.
  std::vector<std::string> Rows(int first = 1) const;
  int CursorRow() const;     // 1-based
  int CursorColumn() const;  // 1-based
  bool CursorVisible() const { return cursor_visible_; }
  // Every byte the program wrote to the terminal.
  const std::string& transcript() const { return transcript_; }

  // The terminal's settings now, and as they were before the program ran.
  termios SettingsNow() const;
  const termios& SettingsBefore() const { return before_; }
  // What was typed on the terminal and is still waiting to be read (the
  // next reader, a shell, would take it as typed); reads it away.
  std::string PendingInput();
  // The settings now are those from before the run.
  bool SettingsAsBefore() const { return SameSettings(SettingsNow(), before_); }

 private:
  // The emulator's answers (the cursor report) go back to the program.
  static void OnOutput(const char* bytes, size_t size, void* user);
  void Feed(const char* bytes, size_t size);
  void Reap(int wait_status);

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  int status_ = -1;
  bool ended_ = false;
  bool answers_ = true;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  std::string transcript_;
  termios before_{};
};

}  // namespace e2e
