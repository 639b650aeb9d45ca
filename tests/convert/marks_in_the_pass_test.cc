// A break noted while the pass is busy is taken before the pass does
// anything more that a run can show. Here the break comes with a signal
// while the host reads the input or takes a block of output, at every such
// call: the output must hold what the pass had written when the signal
// came and nothing more, and the console the dots shown by then.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "tests/support/conversion_model.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_outcome.h"
#include "text/text_value.h"

namespace calshift {
namespace {

// Events of every shape the rules write: with and without an end date of
// their own (the end-date line), in capitals and not, with alarms and
// folded lines; the first summary is `shift` bytes longer, which moves
// every block end through the lines around it.
std::string Calendar(size_t shift, int events = 60) {
  std::string in = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  for (int i = 0; i < events; ++i) {
    const std::string n = std::to_string(i);
    in += i % 7 == 3 ? "begin:vevent\r\n" : "BEGIN:VEVENT\r\n";
    in += "UID:event-" + n + "@example.org\r\n";
    in += "SUMMARY:Event " + n + (i == 0 ? std::string(shift, 's') : "") + "\r\n";
    if (i % 4 == 0) in += " folded on\r\n";
    in += "DTSTART:202612" + n + "T100000\r\n";
    if (i % 3 != 0) in += "dtend:202612" + n + "T120000\r\n";
    if (i % 5 == 0) in += "BEGIN:VALARM\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n";
    in += "DESCRIPTION:about event " + n + "\r\n  and more\r\n";
    in += i % 7 == 3 ? "end:vevent\r\n" : "END:VEVENT\r\n";
  }
  return in + "END:VCALENDAR\r\nX-LAST:stands in\r\n";
}

RunSettings SmallBlocks() {
  RunSettings settings;
  settings.output_block_bytes = CHANNEL_BUFFER_SIZE;
  return settings;
}

// The dots of the events closed by the lines of `output`.
size_t DotsFor(std::string_view output) {
  size_t dots = 0;
  for (size_t start = 0; start < output.size();) {
    const size_t end = output.find("\r\n", start);
    if (TextOps::LowerCaseMatches(output.substr(start, end - start), "end:vevent")) ++dots;
    start = end + 2;
  }
  return dots;
}

TEST(MarksInThePass, ABreakWhileABlockGoesOutComesBeforeTheNextLineOrDot) {
  for (size_t shift = 0; shift < 48; ++shift) {
    const std::string calendar = Calendar(shift);
    FakeHost plain;
    plain.AddFile("in.ics", calendar);
    const RunOutcome whole = ConvertOn(plain, SmallBlocks());
    ASSERT_EQ(whole.status, ExitStatus::Converted);
    ASSERT_LT(whole.file.size(), 40 * CHANNEL_BUFFER_SIZE);
    // Block n goes out when the pass adds the byte after it, in the middle
    // of writing that byte's line; the last block goes out at the close.
    for (size_t n = 1; n * CHANNEL_BUFFER_SIZE < whole.file.size(); ++n) {
      FakeHost host;
      host.AddFile("in.ics", calendar);
      host.SignalDuringNth(HostOp::Write, static_cast<int>(n), RunSignal::Terminate);
      const RunOutcome run = ConvertOn(host, SmallBlocks());

      const size_t line_end = whole.file.find('\n', n * CHANNEL_BUFFER_SIZE) + 1;
      const std::string file = whole.file.substr(0, line_end);
      // An event the last line closes shows its dot only after the line.
      const size_t dots = DotsFor(std::string_view(file).substr(0, file.rfind('\n', line_end - 2) + 1));
      const RunOutcome expected{model::BANNER + std::string(dots, '.') + "*Unterbrochen*", file,
                                ExitStatus::Interrupted};
      EXPECT_EQ(run, expected) << "shift " << shift << ", block " << n;
    }
  }
}

// Charging every request, every poll that follows a read tests for marks;
// proving, most polls of an ordinary line leave that to the poll before
// the next step that can write, show or fail. Both runs read the same
// bytes at the same points, so a signal during the same read must end them
// alike: with the lines written before it, the dots shown before it and
// nothing more. The input comes in deliveries of every size that matters:
// lines that end in the block and lines that need the next one.
TEST(MarksInThePass, ABreakDuringAReadComesBeforeTheNextLineOrDot) {
  // Long enough for every kind of line to meet a read in every way.
  const std::string calendar = Calendar(0, 15);
  const std::string whole = model::Model(calendar).output;
  for (const size_t delivery : {size_t{1}, size_t{37}, size_t{200}, size_t{0}}) {
    const auto run = [&](int signalled_read, bool charge_every_request) {
      FakeHost host;
      host.AddFile("in.ics", calendar);
      if (delivery > 0) host.LimitReads("in.ics", delivery);
      if (signalled_read > 0) {
        host.SignalDuringNth(HostOp::Read, signalled_read, RunSignal::Terminate);
      }
      RunSettings settings;
      settings.charge_every_request = charge_every_request;
      RunOutcome outcome = ConvertOn(host, settings);
      const auto reads = static_cast<int>(
          std::count_if(host.calls().begin(), host.calls().end(),
                        [](const std::string& call) { return call.starts_with("read "); }));
      return std::pair(outcome, reads);
    };
    const auto [plain, reads] = run(0, false);
    ASSERT_EQ(plain.file, whole);
    ASSERT_GT(reads, delivery == 1 ? static_cast<int>(calendar.size()) : 1);
    for (int n = 1; n <= reads; ++n) {
      const RunOutcome charging = run(n, true).first;
      // The lines written before the break, whole, and their dots.
      ASSERT_TRUE(whole.starts_with(charging.file)) << "read " << n;
      ASSERT_TRUE(charging.file.empty() || charging.file.ends_with("\r\n")) << "read " << n;
      const RunOutcome expected{
          model::BANNER + std::string(DotsFor(charging.file), '.') + "*Unterbrochen*",
          charging.file, ExitStatus::Interrupted};
      EXPECT_EQ(charging, expected) << "read " << n << " of " << delivery << " bytes, charging";
      // The first read fills the first block; the last finds the end, after
      // which only the final raw line is left to write.
      if (n == 1) {
        EXPECT_EQ(charging.file, "") << delivery;
      }
      if (n == reads) {
        EXPECT_EQ(charging.file, whole.substr(0, whole.rfind("X-LAST:"))) << delivery;
      }
      EXPECT_EQ(run(n, false).first, charging) << "read " << n << " of " << delivery << " bytes";
    }
  }
}

}  // namespace
}  // namespace calshift
