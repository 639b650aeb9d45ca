// The process exit statuses, so that a caller can tell a converted file
// from a failed run.
#pragma once

namespace calshift {

enum class ExitStatus : int {
  Converted = 0,     // a conversion ran, or the usage text was shown
  Stopped = 1,       // input missing or empty, or output exists
  Failed = 2,        // a run-time error, the internal failure, start-up
  Interrupted = 130, // the break key or a signal
  // A conversion ran to its end but wrote no line by the rules: the input
  // was no calendar (most often lines ending in LF alone, read as one line
  // and copied whole). What it wrote stays; the status tells a script.
  NothingConverted = 3,
};

}  // namespace calshift
