// A break noted while the pass is busy is taken before the pass does
// anything more that a run can show. Here the break comes with a signal
// while a block of output goes to the host, at every block of calendars
// whose blocks end in each kind of line: the file must end with the line
// whose bytes filled the block, the console must show the dots of the
// events closed before that line, and nothing more.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/support/conversion_model.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_outcome.h"

namespace calshift {
namespace {

// Events of every shape the rules write: with and without an end date of
// their own (the end-date line), in capitals and not, with alarms and
// folded lines; the first summary is `shift` bytes longer, which moves
// every block end through the lines around it.
std::string Calendar(size_t shift) {
  std::string in = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  for (int i = 0; i < 60; ++i) {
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

bool IsEventEnd(std::string line) {
  for (char& byte : line) byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
  return line == "end:vevent";
}

TEST(MarksInThePass, ABreakWhileABlockGoesOutComesBeforeTheNextLineOrDot) {
  for (size_t shift = 0; shift < 48; ++shift) {
    const std::string calendar = Calendar(shift);
    FakeHost plain;
    plain.AddFile("in.ics", calendar);
    const RunOutcome whole = ConvertOn(plain, SmallBlocks());
    ASSERT_EQ(whole.status, ExitConverted);
    ASSERT_LT(whole.file.size(), 40 * CHANNEL_BUFFER_SIZE);
    // Block n goes out when the pass adds the byte after it, in the middle
    // of writing that byte's line; the last block goes out at the close.
    for (size_t n = 1; n * CHANNEL_BUFFER_SIZE < whole.file.size(); ++n) {
      FakeHost host;
      host.AddFile("in.ics", calendar);
      host.SignalDuringNth("write", static_cast<int>(n), RunSignal::Terminate);
      const RunOutcome run = ConvertOn(host, SmallBlocks());

      const size_t line_end = whole.file.find('\n', n * CHANNEL_BUFFER_SIZE) + 1;
      const std::string file = whole.file.substr(0, line_end);
      size_t dots = 0;
      for (size_t start = 0; start < line_end;) {
        const size_t end = file.find("\r\n", start);
        // The event the line closes shows its dot only after the line.
        if (IsEventEnd(file.substr(start, end - start)) && end + 2 < line_end) ++dots;
        start = end + 2;
      }
      const RunOutcome expected{model::BANNER + std::string(dots, '.') + "*Unterbrochen*", file,
                                ExitInterrupted};
      EXPECT_EQ(run, expected) << "shift " << shift << ", block " << n;
    }
  }
}

}  // namespace
}  // namespace calshift
