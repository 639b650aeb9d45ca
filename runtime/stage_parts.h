// What every stage of the program uses of its run: the poll before each
// step, the console and the text operations. A stage is given these and
// the few other parts it names, never the whole runtime.
#pragma once

#include "console/console.h"
#include "keys/statement_poll.h"
#include "text/text_value.h"

namespace calshift {

// The parts are the run's; they must outlive every stage given them.
struct StageParts {
  StatementPoll& poll;
  Console& console;
  TextOps& text;
};

}  // namespace calshift
