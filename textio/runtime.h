// Everything a run holds once: the run state, the text pool, the console,
// the channel table, line input and the statement poll, all on one host.
// The driver makes one Runtime per run and hands it to every stage.
#pragma once

#include "textio/files/channels.h"
#include "textio/console/console.h"
#include "textio/host/host.h"
#include "textio/files/line_input.h"
#include "textio/run/run_state.h"
#include "textio/statement_poll.h"
#include "textio/text/text_pool.h"
#include "textio/text/text_value.h"

namespace calshift {

struct Runtime {
  explicit Runtime(Host& host_in, int32_t pool_capacity = TEXT_POOL_BYTES)
      : host(host_in),
        run(host_in),
        pool(run, pool_capacity),
        text(pool),
        console(host_in),
        channels(host_in, pool, run),
        lines(channels, pool),
        poll(run, console) {
    run.AttachConsole(&console);
  }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Host& host;
  RunState run;
  TextPool pool;
  TextOps text;
  Console console;
  ChannelTable channels;
  LineInput lines;
  StatementPoll poll;
};

}  // namespace calshift
