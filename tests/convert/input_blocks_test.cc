// Lines are read as views into the input block, and the values made from
// them keep viewing it until the block is refilled. Whatever sizes the host
// delivers the file in, the conversion must be the one it gives when the
// whole file comes in one block: a value that lost its bytes at a refill
// would show here as a wrong line, above all the end date that an event
// without one gets from an event many blocks earlier.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_host.h"
#include "tests/support/run_outcome.h"

namespace calshift {
namespace {

const std::string CALENDAR =
    "BEGIN:VCALENDAR\r\n"
    "BEGIN:VEVENT\r\n"
    "SUMMARY:  Heimspiel  \r\n"
    "DTSTART:20080217T100000\r\n"
    "DTSTART;TZID=Europe/Berlin:20080217T110000\r\n"
    "DTEND:20080217T120000Z\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "summary:Folded\r\n"
    " over two lines\r\n"
    "\tand a tab\r\n"
    "DESCRIPTION:" + std::string(300, 'd') + "\r\n"
    "LOCATION:lone\nline feeds\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "SUMMARY:No end date of its own\r\n"
    "UID:" + std::string(40, 'u') + "\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n"
    "X-LAST:the last line stands in\r\n";

RunOutcome Convert(size_t read_limit) {
  FakeHost host;
  host.AddFile("in.ics", CALENDAR);
  if (read_limit > 0) host.LimitReads("in.ics", read_limit);
  return ConvertOn(host);
}

TEST(InputBlocks, EverySizeOfDeliveryConvertsAsOneBlock) {
  const RunOutcome whole = Convert(0);
  ASSERT_EQ(whole.status, ExitStatus::Converted);
  // The first event's end date, and the same date given to the two events
  // that have none.
  size_t end_dates = 0;
  for (size_t at = whole.file.find("DTEND:20080217T120000Z\r\nEND:VEVENT\r\n");
       at != std::string::npos; at = whole.file.find("DTEND:20080217T120000Z", at + 1)) {
    ++end_dates;
  }
  ASSERT_EQ(end_dates, 3u) << whole.file;
  for (size_t limit = 1; limit <= CALENDAR.size(); limit += limit < 64 ? 1 : 37) {
    EXPECT_EQ(Convert(limit), whole) << "reads of " << limit;
  }
}

}  // namespace
}  // namespace calshift
