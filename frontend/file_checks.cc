#include "frontend/file_checks.h"

#include "files/channels.h"

namespace calshift {
namespace {
// 0xEF is the acute accent of code page 850.
constexpr std::string_view INPUT_MISSING_BEFORE = "The input file ";
constexpr std::string_view INPUT_MISSING_AFTER = " doesn\xEFt exist or is empty. STOP.";
constexpr std::string_view OUTPUT_EXISTS_BEFORE = "The output file ";
constexpr std::string_view OUTPUT_EXISTS_AFTER =
    " exists. Please erase it before running calshift!";
}  // namespace

// Each statement below is a step of its own, with its own address in a
// report; that is why the two stop sequences are written out twice rather
// than shared.
void CheckFiles(const StageParts& stage, ChannelTable& channels, RunState& run,
                const CommandNames& names) {
  StatementPoll& poll = stage.poll;
  TextOps& t = stage.text;
  FileNameArg input = names.Input();
  FileNameArg output = names.Output();

  poll();
  bool input_exists = channels.OpenInputProbe(INPUT_CHANNEL, input);
  poll();
  if (!input_exists || channels.ChannelLength(INPUT_CHANNEL) == 0) {
    if (input_exists) {
      poll();
      channels.CloseChannel(INPUT_CHANNEL);
      poll();
      // Judged again as it is deleted: bytes written into it since its
      // length was seen keep it, and the run stops as for an empty one.
      channels.DeleteFiles(input, /*only_empty=*/true);
    }
    poll();
    stage.console.ConsoleWriteLine(
        t.Concatenate(t.Concatenate(INPUT_MISSING_BEFORE, names.InputName), INPUT_MISSING_AFTER));
    poll();
    run.StopRun();
  }
  // The probe opened the input for reading: it stays open for the
  // conversion. Opening it anew could lose what a FIFO's writer has
  // already written, or wait for a writer that has gone.
  poll();
  channels.CloseChannel(OUTPUT_CHANNEL);
  poll();
  channels.OpenChannel(ChannelMode::Append, OUTPUT_CHANNEL, output);
  poll();
  if (channels.ChannelLength(OUTPUT_CHANNEL) != 0) {
    poll();
    stage.console.ConsoleWriteLine(t.Concatenate(
        t.Concatenate(OUTPUT_EXISTS_BEFORE, names.OutputName), OUTPUT_EXISTS_AFTER));
    poll();
    channels.CloseAllChannels();
    poll();
    run.StopRun();
  }
  poll();
  channels.CloseChannel(OUTPUT_CHANNEL);
  poll();
  channels.OpenChannel(ChannelMode::Output, OUTPUT_CHANNEL, output);
}

}  // namespace calshift
