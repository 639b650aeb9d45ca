#include "files/line_input.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/bench.h"
#include "tests/support/hardware_conditions.h"

namespace calshift {
namespace {

// The record of channel 1 on C:\IN.ICS: 544 + 10.
constexpr int32_t RECORD = 554;

struct LineCase {
  std::string what;
  std::string content;
  std::vector<std::string> lines;
};

std::string Nul(std::string_view before, std::string_view after) {
  std::string bytes(before);
  bytes += '\0';
  bytes += after;
  return bytes;
}

std::vector<LineCase> LineCases() {
  std::string high;
  for (int i = 0x80; i <= 0xFF; ++i) high += static_cast<char>(i);
  const std::string x511(511, 'x');
  return {
      {"A CR LF B CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"A CR B CR", "A\rB\r", {"A", "B"}},
      {"A LF B CR LF", "A\nB\r\n", {"A\nB"}},
      {"LF-only line ends", "A\nB\nC\n", {"A\nB\nC\n"}},
      {"A LF CR B CR LF", "A\n\rB\r\n", {"A\n\rB"}},
      {"a run of LFs, then CR", "A\n\n\rB\r", {"A\n\n\rB"}},
      {"LF CR, then a CR that ends", "A\n\r\rB", {"A\n\r", "B"}},
      {"LF CR LF stays in the line", "A\n\r\nB\r", {"A\n\r\nB"}},
      {"A CR CR LF B", "A\r\r\nB", {"A", "", "B"}},
      {"A CR LF CR LF", "A\r\n\r\n", {"A", ""}},
      {"A CR LF B without a line end", "A\r\nB", {"A", "B"}},
      {"A CR LF 1A D E CR LF", "A\r\n\x1A" "DE\r\n", {"A"}},
      {"A 1A B", "A\x1A" "B", {"A"}},
      {"CR then 1A", "A\r\x1A", {"A"}},
      {"LF then 1A", "A\n\x1A", {"A\n"}},
      {"only 1A", "\x1A", {}},
      {"length 0", "", {}},
      {"CR LF alone", "\r\n", {""}},
      {"CR alone", "\r", {""}},
      {"LF alone", "\n", {"\n"}},
      {"CR LF LF", "\r\n\n", {"", "\n"}},
      {"A NUL B CR LF", Nul("A", "B\r\n"), {"AB"}},
      {"NUL alone on its line", Nul("", "\r\nB\r\n"), {"", "B"}},
      {"NUL after CR begins the next line", Nul("A\r", "B\r\n"), {"A", "B"}},
      {"three blanks", "   \r\n", {"   "}},
      {"TAB A", "\tA\r\n", {"\tA"}},
      {"bytes 0x80 to 0xFF", high + "\r\n", {high}},
      {"300 bytes", std::string(300, 'l') + "\r\n", {std::string(300, 'l')}},
      {"10000 bytes", std::string(10000, 'm') + "\r\nZ", {std::string(10000, 'm'), "Z"}},
      {"1500 bytes over three blocks", std::string(1500, 'b') + "\r\n",
       {std::string(1500, 'b')}},
      {"CR ends block one, LF begins block two", x511 + "\r\nB\r\n", {x511, "B"}},
      {"CR LF end block one", std::string(510, 'x') + "\r\nB\r\n",
       {std::string(510, 'x'), "B"}},
      {"LF ends block one, CR begins block two", x511 + "\n\rB\r\n", {x511 + "\n\rB"}},
      {"1A begins block two", std::string(512, 'x') + "\x1A" "Z", {std::string(512, 'x')}},
      {"CR ends block one, 1A begins block two", x511 + "\r\x1A", {x511}},
      {"NUL ends block one", Nul(x511, "B\r\n"), {x511 + "B"}},
  };
}

TEST(LineInput, LineRules) {
  for (const LineCase& c : LineCases()) {
    Bench b;
    b.OpenInput(c.content);
    for (const std::string& expected : c.lines) {
      bool at_end = true;
      ASSERT_EQ(b.AtEnd(1, &at_end), 0) << c.what;
      EXPECT_FALSE(at_end) << c.what << ", before line " << expected.substr(0, 20);
      std::string line;
      ASSERT_EQ(b.ReadLine(1, &line), 0) << c.what;
      EXPECT_EQ(line, expected) << c.what;
    }
    bool at_end = false;
    ASSERT_EQ(b.AtEnd(1, &at_end), 0) << c.what;
    EXPECT_TRUE(at_end) << c.what;
    ASSERT_EQ(b.AtEnd(1, &at_end), 0) << c.what;
    EXPECT_TRUE(at_end) << c.what << ", asked again";
    std::string line;
    EXPECT_EQ(b.ReadLine(1, &line), 62) << c.what;
  }
}

TEST(LineInput, TheEndTestNeverChangesTheLines) {
  for (const LineCase& c : LineCases()) {
    Bench b;
    b.OpenInput(c.content);
    std::vector<std::string> lines;
    int failure = 0;
    while (failure == 0) {
      std::string line;
      failure = b.ReadLine(1, &line);
      if (failure == 0) lines.push_back(line);
    }
    EXPECT_EQ(failure, 62) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

// A line is a view into the channel's block until the block is refilled
// or freed: a variable that holds it keeps its bytes when the channel is
// closed (the block is freed) and when the next block comes in.
TEST(LineInput, AVariableKeepsItsLineWhenTheBlockGoes) {
  for (bool close : {false, true}) {
    Bench b;
    b.host.AddFile("in.ics", "DTSTART:20080217T100000Z\r\nSUMMARY:x\r\n");
    b.host.LimitReads("in.ics", 26);  // the first line and its line end
    b.rt.channels.OpenChannel(ChannelMode::Input, 1, {"IN.ICS", ""});
    TextValue line(b.rt.pool);
    EXPECT_FALSE(b.rt.lines.AtEndOfFile(1));  // reads the first block
    line.Assign(b.rt.lines.ReadLine(1));
    ASSERT_TRUE(line.borrowed());
    if (close) {
      b.rt.channels.CloseChannel(1);
    } else {
      EXPECT_FALSE(b.rt.lines.AtEndOfFile(1));  // reads the second block
    }
    EXPECT_FALSE(line.borrowed());
    EXPECT_EQ(line.view(), "DTSTART:20080217T100000Z") << (close ? "closed" : "refilled");
  }
}

// Bytes that end or change a line are found wherever they stand among
// ordinary bytes: the other small control bytes (the neighbours of each
// special byte among them) and high bytes. On a device, where 0x1A is data,
// the same holds with the mark among the ordinary bytes.
TEST(LineInput, SpecialBytesAreFoundAtEveryPosition) {
  const std::string ordinary = std::string("x\x09\x19\x1B\x80\xFF\x0B\x01\x0C\x0E", 10);
  for (size_t position = 0; position < 70; ++position) {
    std::string prefix;
    for (size_t i = 0; i < position; ++i) prefix += ordinary[i % ordinary.size()];
    const struct {
      char special;
      std::vector<std::string> lines;
      std::vector<std::string> device_lines;
    } cases[] = {
        {'\r', {prefix, "Z"}, {prefix, "Z"}},
        {'\n', {prefix + "\nZ"}, {prefix + "\nZ"}},
        {'\0', {prefix + "Z"}, {prefix + "Z"}},
        // At the very start the mark leaves no line at all.
        {END_OF_FILE_MARK, position == 0 ? std::vector<std::string>{} : std::vector{prefix},
         {prefix + END_OF_FILE_MARK + "Z"}},
    };
    for (const auto& c : cases) {
      const std::string content = prefix + c.special + "Z\r\n";
      Bench file;
      file.OpenInput(content);
      std::vector<std::string> lines;
      ASSERT_EQ(file.ReadToEnd(1, &lines), 0);
      EXPECT_EQ(lines, c.lines) << "byte " << static_cast<int>(c.special) << " at " << position;

      Bench device;
      device.host.AddPipe("C:/DEV/PIPE", content, content.size());
      ASSERT_EQ(device.Open(ChannelMode::Input, 1, "C:\\DEV\\PIPE"), 0);
      lines.clear();
      ASSERT_EQ(device.ReadToEnd(1, &lines), 0);
      EXPECT_EQ(lines, c.device_lines)
          << "byte " << static_cast<int>(c.special) << " at " << position << " on a device";
    }
  }
}

// A pipe delivers what is there, in pieces of any size; its lines are
// those of the same bytes in a file, except that 0x1A is data on a device.
TEST(LineInput, APipeGivesTheLinesOfTheSameBytesWhateverItsPieces) {
  for (const LineCase& c : LineCases()) {
    if (c.content.find(END_OF_FILE_MARK) != std::string::npos) continue;
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{512}, STREAM_READ_BYTES}) {
      Bench b;
      b.host.AddPipe("C:/DEV/PIPE", c.content, chunk);
      ASSERT_EQ(b.Open(ChannelMode::Input, 1, "C:\\DEV\\PIPE"), 0) << c.what;
      std::vector<std::string> lines;
      ASSERT_EQ(b.ReadToEnd(1, &lines), 0) << c.what;
      EXPECT_EQ(lines, c.lines) << c.what << ", pieces of " << chunk;
    }
  }
  Bench marked;
  marked.host.AddPipe("C:/DEV/PIPE", "A\x1A" "B\r\nC", 3);
  ASSERT_EQ(marked.Open(ChannelMode::Input, 1, "C:\\DEV\\PIPE"), 0);
  std::string line;
  ASSERT_EQ(marked.ReadLine(1, &line), 0);
  EXPECT_EQ(line, "A\x1A" "B");
}

TEST(LineInput, NeedsAChannelOpenForInput) {
  using Setup = void (*)(Bench&);
  const Setup output = [](Bench& b) { ASSERT_EQ(b.Open(ChannelMode::Output, 1, "OUT.VCS"), 0); };
  const Setup append = [](Bench& b) {
    b.host.AddFile("LOG.TXT", "A\r\n");
    ASSERT_EQ(b.Open(ChannelMode::Append, 1, "LOG.TXT"), 0);
  };
  const Setup input = [](Bench& b) { b.OpenInput("A\r\n"); };
  const struct {
    const char* what;
    Setup setup;
    int number;
    int read_failure;
    int end_failure;
  } cases[] = {
      {"output channel", output, 1, 62, 54},
      {"append channel", append, 1, 62, 54},
      {"unopened number", input, 2, 52, 52},
      {"number 0", input, 0, 52, 52},
      {"number 256", input, 256, 52, 52},
  };
  for (const auto& c : cases) {
    Bench read;
    c.setup(read);
    std::string line;
    EXPECT_EQ(read.ReadLine(c.number, &line), c.read_failure) << c.what;
    Bench end;
    c.setup(end);
    bool at_end = false;
    EXPECT_EQ(end.AtEnd(c.number, &at_end), c.end_failure) << c.what;
  }
}

// --- What the host is asked ------------------------------------------------

// A disk file is read in blocks, never a byte at a time, and nothing after
// its end mark is asked for. However much the host delivers per read, the
// lines are the same; a host that delivers 512 bytes a read is asked the
// number of times given.
TEST(LineInput, DiskFilesAreReadInBlocks) {
  std::string ten_lines;
  for (int i = 0; i < 130; ++i) ten_lines += "ABCDEFGH\r\n";  // 1300 bytes
  std::string early_mark = ten_lines;
  early_mark[100] = END_OF_FILE_MARK;
  const struct {
    const char* what;
    std::string content;
    size_t lines;
    size_t reads;  // of 512 bytes each
  } cases[] = {
      {"1300 bytes", ten_lines, 130, 4},  // 512 + 512 + 276, then none
      {"0x1A at byte 100", early_mark, 10, 1},
      {"empty", "", 0, 1},
  };
  for (const auto& c : cases) {
    for (size_t delivered : {size_t{0}, size_t{1}, size_t{7}, CHANNEL_BUFFER_SIZE}) {
      const std::string what = std::string(c.what) + ", reads of " + std::to_string(delivered);
      Bench b;
      b.OpenInput(c.content);
      if (delivered > 0) b.host.LimitReads("IN.ICS", delivered);
      b.host.ClearCalls();
      std::vector<std::string> lines;
      ASSERT_EQ(b.ReadToEnd(1, &lines), 0) << what;
      for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], c.content.substr(i * 10, 8)) << what;
      }
      EXPECT_EQ(lines.size(), c.lines) << what;
      const std::vector<std::string> reads = b.Reads();
      for (const std::string& read : reads) {
        EXPECT_GE(std::stoul(read.substr(5)), CHANNEL_BUFFER_SIZE) << what << ": " << read;
      }
      if (delivered == CHANNEL_BUFFER_SIZE) {
        EXPECT_EQ(reads.size(), c.reads) << what;
      }
      if (delivered == 0) {
        EXPECT_LE(reads.size(), c.reads) << what;
      }
    }
  }
}

TEST(LineInput, CharacterDevicesAreReadByteByByteAnd0x1AIsData) {
  const struct {
    const char* what;
    std::string_view name;
  } cases[] = {{"device file", "C:\\DEV\\TTY"}, {"serial line", "COM1:"}};
  const std::string input = "A\x1A" "B\r\nC";
  for (const auto& c : cases) {
    Bench b;
    b.host.AddCharacterDevice("C:/DEV/TTY", input);
    b.host.AddSerialLine(HostDevice::SerialLine1, input);
    ASSERT_EQ(b.Open(ChannelMode::Input, 1, c.name), 0) << c.what;
    b.host.ClearCalls();
    std::vector<std::string> lines;
    ASSERT_EQ(b.ReadToEnd(1, &lines), 0) << c.what;
    const std::vector<std::string> expected_lines = {"A\x1A" "B", "C"};
    EXPECT_EQ(lines, expected_lines) << c.what;
    const std::vector<std::string> expected_reads(input.size() + 1, "read 1");
    EXPECT_EQ(b.Reads(), expected_reads) << c.what;
  }
}

TEST(LineInput, RefusedReads) {
  struct ReadCase {
    bool device;
    HostAnswer answer;
    int failure;
  };
  std::vector<ReadCase> cases = {
      {false, HostAnswer::SharingViolation, 70},
      {false, HostAnswer::AccessDenied, 75},
      {false, HostAnswer::OtherRefusal, 75},
      {true, HostAnswer::SharingViolation, 57},
      {true, HostAnswer::AccessDenied, 57},
      {true, HostAnswer::OtherRefusal, 57},
  };
  for (const HardwareCondition& condition : HARDWARE_CONDITIONS) {
    for (bool device : {false, true}) cases.push_back({device, condition.answer, condition.number});
  }
  // 600 bytes on one line: the second block is read in the middle of it.
  const std::string content = std::string(600, 'r') + "\r\n";
  for (const auto& c : cases) {
    for (int nth : {1, 2}) {
      if (c.device && nth == 2) continue;
      const std::string what = std::string(c.device ? "device" : "disk") + ", read " +
                               std::to_string(nth) + " refused, expecting " +
                               std::to_string(c.failure);
      for (bool via_end_test : {false, true}) {
        if (via_end_test && nth == 2) continue;
        Bench b;
        if (c.device) {
          b.host.AddCharacterDevice("C:/DEV/TTY", content);
          ASSERT_EQ(b.Open(ChannelMode::Input, 1, "C:\\DEV\\TTY"), 0);
        } else {
          b.OpenInput(content);
          // The host delivers a block of 512 bytes per read.
          b.host.LimitReads("IN.ICS", CHANNEL_BUFFER_SIZE);
        }
        // A refused block is asked for again as a small block, which the
        // host refuses as well.
        b.host.FailNth(HostOp::Read, nth, c.answer);
        b.host.FailNth(HostOp::Read, nth + 1, c.answer);
        std::string line;
        bool at_end = false;
        const int failure = via_end_test ? b.AtEnd(1, &at_end) : b.ReadLine(1, &line);
        EXPECT_EQ(failure, c.failure) << what << (via_end_test ? " (end test)" : "");
        // The channel stays open, to be closed at the end of the run.
        EXPECT_NE(b.rt.channels.Lookup(1), nullptr) << what;
      }
    }
  }
}

// --- The text pool ---------------------------------------------------------

TEST(LineInput, ALineLeavesOneIntermediateResultOfItsLength) {
  const struct {
    int32_t length;
    int32_t cost;  // 2 + the length rounded up to even; nothing when empty
  } cases[] = {
      {0, 0},     {1, 4},     {2, 4},     {3, 6},       {254, 256},     {255, 258},
      {256, 258}, {300, 302}, {510, 512}, {511, 514}, {10000, 10002},
  };
  for (const auto& c : cases) {
    Bench b;
    b.OpenInput(std::string(static_cast<size_t>(c.length), 'p') + "\r\nNEXT\r\n");
    ASSERT_EQ(b.rt.pool.used(), RECORD);
    ASSERT_EQ(b.Outcome([&] {
      Temporary line = b.rt.lines.ReadLine(1);
      EXPECT_EQ(line.length(), c.length);
      EXPECT_EQ(b.rt.pool.used(), RECORD + c.cost) << c.length;
      EXPECT_EQ(b.rt.pool.temporaries(), c.length == 0 ? 0 : 1) << c.length;
    }), 0) << c.length;
    EXPECT_EQ(b.rt.pool.used(), RECORD) << c.length;
  }
}

// Below 255 bytes a line is made straight from the piece area: its own
// cost. From 255 bytes on, the last join (the assembled line, the rest of
// the area and a closing NUL: L + 1 bytes) is alive together with the
// line's own copy (L bytes): 2 + even(L + 1) + 2 + even(L) = 2L + 6.
// The same whether the line is read by the read that fills the block or
// lies there already (an end test filled it).
TEST(LineInput, AssemblyPeakDecidesWhenTheLineFits) {
  const struct {
    int32_t length;
    int32_t peak;
  } cases[] = {
      {1, 4},       {254, 256},   {255, 516},   {256, 518},      {300, 606},
      {509, 1024},  {510, 1026},  {511, 1028},  {1000, 2006},    {10000, 20006},
  };
  for (const auto& c : cases) {
    const std::string text(static_cast<size_t>(c.length), 'q');
    for (bool in_block : {false, true}) {
      for (int32_t slack : {-1, 0, 1}) {
        Bench b(RECORD + c.peak + slack);
        b.OpenInput(text + "\r\n");
        if (in_block) {
          bool at_end = true;
          ASSERT_EQ(b.AtEnd(1, &at_end), 0);
          ASSERT_FALSE(at_end);
        }
        std::string line;
        EXPECT_EQ(b.ReadLine(1, &line), slack < 0 ? 14 : 0)
            << c.length << " bytes" << (in_block ? " in the block" : "")
            << ", pool of record + peak " << (slack < 0 ? "- 1" : "+ 0/1");
        if (slack >= 0) {
          EXPECT_EQ(line, text) << c.length;
        }
      }
    }
  }
  Bench b;
  b.OpenInput(std::string(40000, 'w') + "\r\n");
  std::string line;
  EXPECT_EQ(b.ReadLine(1, &line), 14);
}

// A line cut short gives back what its assembly held: the pool's account is
// the channel record alone again, with no intermediate result left over,
// wherever the text space ran out.
TEST(LineInput, ALineCutShortLeavesOnlyTheRecordInThePool) {
  for (int32_t length : {300, 1000, 10000, 25000}) {
    for (int32_t short_by : {1, 200, 600}) {
      const int32_t needed = 2 * length + 6;
      Bench b(RECORD + needed - short_by);
      b.OpenInput(std::string(static_cast<size_t>(length), 'z') + "\r\nnext\r\n");
      std::string line;
      ASSERT_EQ(b.ReadLine(1, &line), 14) << length << " short by " << short_by;
      EXPECT_EQ(b.rt.pool.used(), RECORD) << length << " short by " << short_by;
      EXPECT_EQ(b.rt.pool.temporaries(), 0) << length << " short by " << short_by;
    }
  }
}

}  // namespace
}  // namespace calshift
