// Everything a run holds once: the console, the run state, the text pool,
// the channel table, line input, the statement poll, the keyboard watch and
// the signal watch, all on one host. The driver makes one Runtime per run,
// starts it, and hands it to every stage; every end of the run passes
// through Finish.
#pragma once

#include <chrono>

#include "console/console.h"
#include "files/channels.h"
#include "files/line_input.h"
#include "host/host.h"
#include "keys/keyboard_watch.h"
#include "run/delivery.h"
#include "run/exit_status.h"
#include "run/run_state.h"
#include "keys/signal_watch.h"
#include "keys/statement_poll.h"
#include "text/text_pool.h"
#include "text/text_value.h"

namespace calshift {

// The key prompt's pause before it discards the keys typed ahead.
inline constexpr std::chrono::milliseconds KEY_PROMPT_PAUSE{80};

// How a run is built; the defaults are the program's. Tests change them to
// compare a run with its strictest form.
struct RunSettings {
  int32_t pool_capacity = TEXT_POOL_BYTES;
  // The most file output handed to the host at once; CHANNEL_BUFFER_SIZE
  // hands over every small block on its own.
  size_t output_block_bytes = OUTPUT_BLOCK_BYTES;
  // Every step charges the pool request by request, even where the
  // lengths at hand prove that none can fail.
  bool charge_every_request = false;
};

struct Runtime {
  // Built in dependency order: Delivery first, which everything that
  // writes asks; then the run state, which reports through it; then the
  // console, the text pool and the channel table, which end the run
  // through the run state.
  explicit Runtime(Host& host_in, const RunSettings& settings_in = {})
      : settings(settings_in),
        host(host_in),
        delivery(host_in, settings_in.output_block_bytes),
        run(host_in, delivery),
        console(host_in, delivery, run),
        pool(run, settings_in.pool_capacity),
        text(pool),
        channels(host_in, pool, run, delivery, settings_in.output_block_bytes),
        lines(host_in, run, delivery, channels, pool),
        poll(run, delivery, console, host_in),
        keys(host_in, poll),
        signals(host_in, poll) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Before the first output: the console chooses its target (and asks the
  // terminal for its cursor), then the keyboard watch takes the terminal.
  void Start() {
    console.ConsoleInit();
    keys.Start();
  }
  // The file checks are done: from here on the console may hold its bytes
  // back for a moment.
  void FileChecksDone() { delivery.FileChecksDone(); }

  // The closing sequence, once the run has ended (RunEnded was caught):
  // every channel is closed, so the output holds everything written; a
  // failure while closing is reported once and the remaining channels are
  // still closed. After a stop, a failure or a break, when standard input
  // and output are both the terminal, the key prompt waits for a key. Then
  // what the run changed outside itself is put back: the terminal's
  // settings, its cursor, the signal handling.
  ExitStatus Finish();

  RunSettings settings;
  Host& host;
  Delivery delivery;
  RunState run;
  Console console;
  TextPool pool;
  TextOps text;
  ChannelTable channels;
  LineInput lines;
  StatementPoll poll;
  KeyboardWatch keys;
  SignalWatch signals;

 private:
  void KeyPrompt();
};

}  // namespace calshift
