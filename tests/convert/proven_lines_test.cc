// Ordinary lines are converted without charging the pool request by
// request, because their lengths prove that no request can fail. Whether
// that proof holds is checked here the hard way: random calendars, and a
// few built to need the pool where the proof is tightest, are run with
// every pool capacity around the point where they stop fitting, once
// proving and once charging every request, and the two runs must end with
// the same console bytes (the report and its step included), the same file
// and the same exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/splitmix64.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_outcome.h"

namespace calshift {
namespace {

using Random = calshift_bench::SplitMix64;

// Names the rules know, in any case, and others, among them names of the
// same length and first letter as one the rules know; values with blanks
// around them, of lengths up to `longest`; folded lines now and then, up
// to six in a row.
std::string RandomCalendar(Random& random, size_t longest) {
  static const char* const names[] = {
      "BEGIN", "end",   "Summary", "DTSTART", "dtend",  "UID", "", "X-LONG-NAME-OF-A-PROPERTY",
      "BEGIM", "Dtenx", "ENX",     "SUMMARX", "dtstarT"};
  static const char* const brackets[] = {"VEVENT", "vcalendar", "VEvent", "VEVENX", "vcalendaR"};
  std::string input;
  for (size_t lines = 4 + random.Below(10); lines > 0; --lines) {
    std::string line = names[random.Below(std::size(names))];
    if (random.Below(8) == 0) line += std::string(random.Below(longest), 'N');
    if (random.Below(6) > 0) line += ':';
    line += std::string(random.Below(3), ' ');
    if (random.Below(3) == 0) {
      line += brackets[random.Below(std::size(brackets))];
    } else {
      line += std::string(random.Below(longest), 'v');
    }
    line += std::string(random.Below(3), ' ');
    input += line + "\r\n";
    // Folded now and then, at times into several lines in a row.
    const size_t folds = random.Below(5) == 0 ? 1 + random.Below(random.Below(3) == 0 ? 6 : 1) : 0;
    for (size_t fold = 0; fold < folds; ++fold) {
      input += " " + std::string(random.Below(longest), 'c') + "\r\n";
    }
  }
  return input + "END:VCALENDAR\r\n";
}

// Folded lines, most of them lines no rule keeps, with blanks where the
// trims look: after the colon before the first fold, at the ends of
// continuations and as whole continuations; names with parameters, names
// the rules know, lines without a colon and colons in continuations.
std::string RandomFoldedCalendar(Random& random, size_t longest) {
  static const char* const names[] = {
      "DESCRIPTION", "X-A;P=1", "DTSTART;TZID=Z", "uid",     "Summary",
      "BEGIN",       "end",     "dtend",          "SUMMARX", ""};
  std::string input;
  for (size_t lines = 3 + random.Below(8); lines > 0; --lines) {
    std::string line = names[random.Below(std::size(names))];
    if (random.Below(8) > 0) line += ':';
    line += std::string(random.Below(3), ' ');
    if (random.Below(4) > 0)
      line += random.Below(6) == 0 ? "VEVENT" : std::string(random.Below(longest), 'v');
    line += std::string(random.Below(3), ' ');
    input += line + "\r\n";
    for (size_t folds = random.Below(7); folds > 0; --folds) {
      std::string continuation = " " + std::string(random.Below(3), ' ');
      if (random.Below(4) > 0) continuation += std::string(random.Below(longest), 'c');
      if (random.Below(8) == 0) continuation += ":VEVENT";
      continuation += std::string(random.Below(3), ' ');
      input += continuation + "\r\n";
    }
  }
  return input + "END:VCALENDAR\r\n";
}

RunOutcome RunAt(const std::string& input, int32_t capacity, bool charge_every_request) {
  FakeHost host;
  host.AddFile("in.ics", input);
  RunSettings settings;
  settings.pool_capacity = capacity;
  settings.charge_every_request = charge_every_request;
  return ConvertOn(host, settings);
}

// A run that fits its pool ends normally, whether or not it converted a line.
bool RanToItsEnd(const RunOutcome& outcome) {
  return outcome.status == ExitStatus::Converted || outcome.status == ExitStatus::NothingConverted;
}

// Runs `input` at every pool capacity from `below` bytes under the smallest
// one that converts it when every request is charged to `above` bytes over
// it, proving and charging: the two runs must end alike.
void ExpectProvingEndsAsChargingAroundTheSmallestPool(const std::string& input, int32_t below,
                                                      int32_t above = 16) {
  // The smallest pool that converts the input when every request is
  // charged: below it, some request of some line fails.
  int32_t low = 1;
  int32_t high = TEXT_POOL_BYTES;
  ASSERT_TRUE(RanToItsEnd(RunAt(input, high, true)));
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    if (RanToItsEnd(RunAt(input, middle, true))) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  for (int32_t capacity = std::max<int32_t>(1, high - below); capacity <= high + above;
       ++capacity) {
    ASSERT_EQ(RunAt(input, capacity, false), RunAt(input, capacity, true))
        << "capacity " << capacity << "\n"
        << input;
  }
}

TEST(ProvenLines, EndAsChargingEveryRequestWouldAtEveryCapacity) {
  Random random{20080217};
  for (int round = 0; round < 12; ++round) {
    const size_t longest = round < 6 ? 40 : 300;
    const std::string input = RandomCalendar(random, longest);
    ExpectProvingEndsAsChargingAroundTheSmallestPool(input, static_cast<int32_t>(4 * longest) + 64);
  }
}

// A folded line that no rule keeps is joined without its bytes, which no
// step reads; its steps must charge, and fail, as the assembled line's.
TEST(ProvenLines, FoldedLinesNoRuleKeepsEndAsChargingEveryRequestWould) {
  Random random{20270104};
  for (int round = 0; round < 16; ++round) {
    const size_t longest = round < 8 ? 40 : 200;
    const std::string input = RandomFoldedCalendar(random, longest);
    ExpectProvingEndsAsChargingAroundTheSmallestPool(input,
                                                     static_cast<int32_t>(24 * longest) + 64);
  }
}

// Calendars of many lines, kept and not, folded and not, up to the longest
// common line: runs of them are converted in one go wherever the pool has
// room for the dearest line a run may meet, and near that point too they
// must end as charging every request would. The capacities tried reach
// from below the smallest pool that converts them to well above it, past
// where the runs begin.
TEST(ProvenLines, RunsOfManyLinesEndAsChargingEveryRequestWould) {
  Random random{20270105};
  for (int round = 0; round < 6; ++round) {
    const size_t longest = round % 2 == 0 ? 120 : 250;
    std::string input;
    while (input.size() < 3000) {
      std::string part =
          round < 3 ? RandomCalendar(random, longest) : RandomFoldedCalendar(random, longest / 2);
      part.resize(part.size() - std::string_view("END:VCALENDAR\r\n").size());
      input += "BEGIN:VEVENT\r\n" + part + "END:VEVENT\r\n";
    }
    ExpectProvingEndsAsChargingAroundTheSmallestPool(input + "END:VCALENDAR\r\n", 400, 7000);
  }
}

// An event that closes before any date was seen is given an empty end
// date, inside a run of lines too, where that date has no bytes at all.
TEST(ProvenLines, AnEventClosedBeforeAnyDateInARunEndsAsChargingEveryRequestWould) {
  const std::string pad = "X-PAD:" + std::string(100, 'p') + "\r\n";
  const std::string event = "BEGIN:VEVENT\r\nSUMMARY:a\r\nEND:VEVENT\r\n";
  ExpectProvingEndsAsChargingAroundTheSmallestPool(pad + event + event + pad + "END:VCALENDAR\r\n",
                                                   200, 3000);
}

// A control byte that the line rules keep (a tab) makes a line's end and
// colon be found byte by byte, inside a run of lines too.
TEST(ProvenLines, LinesWithATabInARunEndAsChargingEveryRequestWould) {
  const std::string pad = "X-PAD:" + std::string(100, 'p') + "\r\n";
  const std::string lines = "SUM\tMARY:a\r\nSUMMARY:a\tb\r\nX\t:y\r\n\tDTSTART:1\r\nDTEND\t\r\n";
  ExpectProvingEndsAsChargingAroundTheSmallestPool(
      pad + "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n" + pad + "END:VCALENDAR\r\n", 200, 3000);
}

// Folded lines no rule keeps whose trims reach the ends of their parts: the
// value's last non-blank in an earlier continuation than the last, the
// first one after a fold, blanks closing every part; and such lines beside
// lines that are kept, so that what they charge decides where those fail.
TEST(ProvenLines, TrimsOfFoldedLinesNoRuleKeepsEndAsChargingEveryRequestWould) {
  const std::string y(199, 'y');
  const std::string cases[] = {
      "DESCRIPTION:" + std::string(92, 'x') + "\r\n " + y + "\r\n " + y + "\r\n",
      "DESCRIPTION:x\r\n " + y + "\r\n   \r\n \r\n",
      "DESCRIPTION:x  \r\n " + y + "   \r\n    \r\n",
      "X;P=1:x\r\n \r\n \r\n",
      "X:   \r\n " + y + "\r\n",
      "X:\r\n " + y + " \r\n",
      "X\r\n :" + y + "\r\n",
      "BEGIN:\r\n VEVENT\r\n",
      "BEGIN:VEVENT\r\nUID:a\r\n " + y + "\r\n  \r\nSUMMARY:" + y + "\r\nEND:VEVENT\r\n",
      "DTSTART:" + y + "\r\nX:" + y + "\r\n " + y + "\r\n" + "BEGIN:VEVENT\r\nEND:VEVENT\r\n",
      // Blanks left in the line's buffer by a folded line before it, where
      // the folded line that no rule keeps has its last non-blank.
      "SUMMARY:x\r\n " + std::string(200, ' ') + "\r\nX:a\r\n " + std::string(60, 'b') +
          "\r\nSUMMARY:" + std::string(300, 'z') + "\r\n",
  };
  for (const std::string& calendar : cases) {
    ExpectProvingEndsAsChargingAroundTheSmallestPool(
        calendar + "END:VCALENDAR\r\n", static_cast<int32_t>(3 * calendar.size()) + 64);
  }
}

// Calendars whose peak is where the proof's bound is tightest: a long line
// that is written before any date was seen (its parts and the joins that
// write it are all the pool holds), and an end date written for an event
// whose closing follows a short value and comes before a long line.
TEST(ProvenLines, LinesAtTheEdgeOfTheProofEndAsChargingEveryRequestWould) {
  auto folded = [](const std::string& first, int continuations) {
    std::string line = first + std::string(92, 'x') + "\r\n";
    for (int i = 0; i < continuations; ++i) line += " " + std::string(199, 'y') + "\r\n";
    return line;
  };
  const std::string cases[] = {
      folded("SUMMARY:", 3),
      ":\r\n" + folded("SUMMARY:", 3),
      ":\r\n" + folded("Summary:   ", 2),
      ":\r\n" + folded("DTSTART:", 3),
      ":\r\n" + folded("dtend:", 3),
      "BEGIN:VEVENT\r\n" + folded("SUMMARY:", 1) + "END:VEVENT\r\n",
      "BEGIN:VEVENT\r\nDTSTART:" + std::string(100, 'd') + "\r\nX:y\r\nEND:VEVENT\r\n" +
          std::string(250, 'z') + "\r\n",
  };
  for (const std::string& calendar : cases) {
    ExpectProvingEndsAsChargingAroundTheSmallestPool(calendar + "END:VCALENDAR\r\n",
                                                     static_cast<int32_t>(2 * calendar.size()));
  }
}

// The bound that proves a line, U + 3L + D + 14, takes each of the four
// costs of writing a line as n + 3; rounding to even makes them that large
// together only so far: the most any written line needs is U + 3L + 9, a
// short value (one byte) after a name of odd length, with no date seen yet
// (DTEND:x needs U + 30 with L = 7). Such lines, where the pool holds
// nothing else, catch a bound weakened below that.
TEST(ProvenLines, ShortValuesBeforeAnyDateEndAsChargingEveryRequestWould) {
  const std::string cases[] = {
      "DTEND:x\r\n", "SUMMARY:x\r\n", "DTSTART:x\r\n",  "dtend:xyz\r\n",
      "DTEND:\r\n",  "summary:\r\n",  "Dtend:  x \r\n", "BEGIN:VEVENT\r\n",
  };
  for (const std::string& line : cases) {
    ExpectProvingEndsAsChargingAroundTheSmallestPool(line + "END:VCALENDAR\r\n", 64);
  }
}

// A proven line's name and bracket value are told apart a word at a time;
// names and values one byte away from a keyword, that byte beside a
// capital in code order or with its top bit set, must be told apart as the
// byte-by-byte comparison of a charged line tells them.
TEST(ProvenLines, NamesBesideAKeywordAreToldApartAsByBytes) {
  const std::string cases[] = {
      "@ND:x\r\n",           "EN[:x\r\n",           "`nd:x\r\n",           "En{:x\r\n",
      "\xC5ND:x\r\n",        "BEGI\xCE:VEVENT\r\n", "BEGIN:VEVEN\xD4\r\n", "BEGIN:vevenT\r\n",
      "Begin:VCALENDA[\r\n", "begin:vcalendar\r\n", "BEGIN:@CALENDAR\r\n", "END:VEVENt\r\n",
      "SUMMAR@:x\r\n",       "summar{:x\r\n",       "SuMmArY:x\r\n",       "DTSTAR\xD4:x\r\n",
      "dtStArT:x\r\n",       "DTEN\xC4:x\r\n",      "DtEnD:x\r\n",         "[TEND:x\r\n",
      "END:VCALENDAr\r\n",
  };
  for (const std::string& line : cases) {
    ExpectProvingEndsAsChargingAroundTheSmallestPool(
        "BEGIN:VEVENT\r\n" + line + "END:VEVENT\r\nEND:VCALENDAR\r\n", 64);
  }
}

}  // namespace
}  // namespace calshift
