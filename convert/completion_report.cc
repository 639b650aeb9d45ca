#include "convert/completion_report.h"

namespace calshift {

void ReportCompletion(const StageParts& stage, const ConversionState& state) {
  StatementPoll& poll = stage.poll;
  Console& console = stage.console;
  poll();
  console.ConsoleWriteLine("");
  poll();
  console.ConsoleWriteNumber(state.EntryCount);
  poll();
  console.ConsoleWrite("entries with");
  poll();
  console.ConsoleWriteNumber(state.LineCount);
  poll();
  console.ConsoleWrite("lines (");
  poll();
  console.ConsoleWriteNumber(state.ConvertedCount);
  poll();
  console.ConsoleWriteLine(" converted)");
  poll();
  if (!CounterEquals(state.Level, 0)) {
    poll();
    console.ConsoleWriteLine(LEVEL_WARNING);
  }
}

}  // namespace calshift
