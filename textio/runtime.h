// Everything a run holds once: the console, the run state, the text pool,
// the channel table, line input, the statement poll and the signal watch,
// all on one host. The driver makes one Runtime per run and hands it to
// every stage; every end of the run passes through Finish.
#pragma once

#include "textio/console/console.h"
#include "textio/files/channels.h"
#include "textio/files/line_input.h"
#include "textio/host/host.h"
#include "textio/run/exit_status.h"
#include "textio/run/run_state.h"
#include "textio/signal_watch.h"
#include "textio/statement_poll.h"
#include "textio/text/text_pool.h"
#include "textio/text/text_value.h"

namespace calshift {

struct Runtime {
  // The console comes first: the run state reports its line ends to it.
  explicit Runtime(Host& host_in, int32_t pool_capacity = TEXT_POOL_BYTES)
      : host(host_in),
        console(host_in),
        run(host_in, console),
        pool(run, pool_capacity),
        text(pool),
        channels(host_in, pool, run),
        lines(host_in, run, channels, pool),
        poll(run, console),
        signals(host_in, poll) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The closing sequence, once the run has ended (RunEnded was caught):
  // every channel is closed, so the output holds everything written; a
  // failure while closing is reported once and the remaining channels are
  // still closed. Then what the run changed outside itself is put back.
  ExitStatus Finish();

  Host& host;
  Console console;
  RunState run;
  TextPool pool;
  TextOps text;
  ChannelTable channels;
  LineInput lines;
  StatementPoll poll;
  SignalWatch signals;
};

}  // namespace calshift
