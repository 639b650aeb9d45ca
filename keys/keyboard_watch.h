// The keyboard watch of one run: while it runs, standard input's terminal
// is in keyboard mode (no echo, no line editing, no signal keys, no flow
// control) and every key typed on it is sorted into the keys that act on
// the run. Ctrl+C is the break key, Ctrl+S the pause key, Ctrl+P the echo
// key, every other byte "any other key". The watch only notes them for the
// statement poll; a key it does not consume goes into the keyboard buffer
// for the key prompt. Stop (or the destructor) ends the watch and puts the
// terminal's settings back, however the run ended.
#pragma once

#include "host/host.h"
#include "keys/statement_poll.h"

namespace calshift {

inline constexpr char BREAK_KEY = 0x03;  // Ctrl+C
inline constexpr char ECHO_KEY = 0x10;   // Ctrl+P
inline constexpr char PAUSE_KEY = 0x13;  // Ctrl+S

class KeyboardWatch final : public KeySink {
 public:
  // `host` and `poll` must outlive the watch.
  KeyboardWatch(ConsoleHost& host, StatementPoll& poll) : host_(host), poll_(poll) {}
  KeyboardWatch(const KeyboardWatch&) = delete;
  KeyboardWatch& operator=(const KeyboardWatch&) = delete;
  ~KeyboardWatch() { Stop(); }

  // Does nothing when standard input is not a terminal (the host decides).
  // When the watch cannot run, the terminal keeps its own settings: Ctrl+C
  // then raises SIGINT, which the signal watch takes as the break.
  void Start() {
    if (watching_) return;
    watching_ = true;
    host_.EnterKeyboardMode();
    if (!host_.WatchKeys(this)) host_.RestoreKeyboardMode();
  }
  // Later calls do nothing.
  void Stop() {
    if (!watching_) return;
    watching_ = false;
    host_.StopWatchingKeys();
    host_.RestoreKeyboardMode();
  }

  bool NoteKey(char key) override {
    switch (key) {
      case BREAK_KEY:
        return poll_.NoteKey(WatchedKey::Break);
      case PAUSE_KEY:
        return poll_.NoteKey(WatchedKey::Pause);
      case ECHO_KEY:
        return poll_.NoteKey(WatchedKey::Echo);
      default:
        return poll_.NoteKey(WatchedKey::Other);
    }
  }

 private:
  ConsoleHost& host_;
  StatementPoll& poll_;
  bool watching_ = false;
};

}  // namespace calshift
