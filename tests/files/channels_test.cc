#include "files/channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bench.h"
#include "tests/support/case_printers.h"
#include "tests/support/hardware_conditions.h"

namespace calshift {
namespace {

constexpr ChannelMode IN = ChannelMode::Input;
constexpr ChannelMode OUT = ChannelMode::Output;
constexpr ChannelMode APP = ChannelMode::Append;

const std::string INPUT_TEXT = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";

// --- OpenChannel: the order of its checks ----------------------------------

TEST(OpenChannel, ChecksNameThenNumberThenFile) {
  using Setup = void (*)(Bench&);
  const Setup nothing = [](Bench&) {};
  const Setup input_on_1 = [](Bench& b) { ASSERT_EQ(b.Open(IN, 1, "IN.ICS"), 0); };
  const Setup output_on_1 = [](Bench& b) { ASSERT_EQ(b.Open(OUT, 1, "OUT.VCS"), 0); };
  const Setup link_open = [](Bench& b) {
    b.host.AddHardLink("IN.ICS", "LINK.ICS");
    ASSERT_EQ(b.Open(IN, 1, "IN.ICS"), 0);
  };
  const struct {
    const char* what;
    Setup setup;
    ChannelMode mode;
    int number;
    std::string_view name;
    int failure;
  } cases[] = {
      {"empty name, number taken", input_on_1, IN, 1, "", 52},
      {"empty name, number 0", nothing, OUT, 0, "", 52},
      {"KYBD: for output", nothing, OUT, 2, "KYBD:", 54},
      {"KYBD: for appending", nothing, APP, 2, "KYBD:", 54},
      {"kybd: for output", nothing, OUT, 2, "kybd:", 54},
      {"SCRN: for input", nothing, IN, 2, "SCRN:", 54},
      {"SCRN: for appending", nothing, APP, 2, "SCRN:", 54},
      {"CONS: for input", nothing, IN, 2, "CONS:", 54},
      {"LPT1: for input", nothing, IN, 2, "LPT1:", 54},
      {"LPT3: for appending", nothing, APP, 2, "LPT3:", 54},
      {"PIPE: for input", nothing, IN, 2, "PIPE:", 68},
      {"PIPE: for output", nothing, OUT, 2, "PIPE:", 68},
      {"PIPE: for appending", nothing, APP, 2, "PIPE:", 68},
      {"device, number 0", nothing, OUT, 0, "KYBD:", 52},
      {"PIPE:, number 256", nothing, IN, 256, "PIPE:", 52},
      {"device, number taken", input_on_1, OUT, 1, "KYBD:", 55},
      {"bad full name, number 0", nothing, IN, 0, "CALENDAR2008.ICS", 64},
      {"bad full name, number taken", input_on_1, OUT, 1, "A..B", 64},
      {"drive without current directory, number 0", nothing, IN, 0, "D:A.ICS", 68},
      {"wildcard *, number 0", nothing, IN, 0, "*.ICS", 64},
      {"wildcard ?, number taken", input_on_1, OUT, 1, "IN.IC?", 64},
      {"number 0", nothing, IN, 0, "IN.ICS", 52},
      {"number 256", nothing, IN, 256, "IN.ICS", 52},
      {"number -1", nothing, OUT, -1, "OUT.VCS", 52},
      {"number 255", nothing, IN, 255, "IN.ICS", 0},
      {"number taken", input_on_1, IN, 1, "OTHER.ICS", 55},
      {"number taken, same file", input_on_1, IN, 1, "IN.ICS", 55},
      {"output on the input's name", input_on_1, OUT, 2, "IN.ICS", 55},
      {"appending on the input's name", input_on_1, APP, 2, "IN.ICS", 55},
      {"appending on .\\IN.ICS", input_on_1, APP, 2, ".\\IN.ICS", 55},
      {"output on C:\\IN.ICS", input_on_1, OUT, 2, "C:\\IN.ICS", 55},
      {"output on C:IN.ICS", input_on_1, OUT, 2, "C:IN.ICS", 55},
      {"output on the name of an output", output_on_1, OUT, 2, "OUT.VCS", 55},
      {"appending on the name of an output", output_on_1, APP, 2, "OUT.VCS", 55},
      {"output on a hard link of the input", link_open, OUT, 2, "LINK.ICS", 55},
      {"appending on a hard link of the input", link_open, APP, 2, "LINK.ICS", 55},
      {"input on the input's name", input_on_1, IN, 2, "IN.ICS", 0},
      {"input on the name of an output", output_on_1, IN, 2, "OUT.VCS", 0},
      {"input on a hard link of the input", link_open, IN, 2, "LINK.ICS", 0},
      {"output on another name", input_on_1, OUT, 2, "OUT.VCS", 0},
  };
  for (const auto& c : cases) {
    Bench b;
    b.host.AddFile("IN.ICS", INPUT_TEXT);
    b.host.AddFile("OTHER.ICS", "X\r\n");
    c.setup(b);
    b.host.ClearCalls();
    EXPECT_EQ(b.Open(c.mode, c.number, c.name), c.failure) << c.what;
    if (c.failure != 0) {
      // Every check comes before the host is asked to open anything.
      EXPECT_TRUE(b.Opens().empty()) << c.what << ": " << b.Opens().front();
    }
    EXPECT_EQ(b.Content("IN.ICS"), INPUT_TEXT) << c.what;
  }
}

// Appending on a device makes an output channel.
TEST(OpenChannel, DevicesOpenInEveryMode) {
  const struct {
    ChannelMode mode;
    std::string_view name;
    ChannelMode becomes;
  } cases[] = {
      {IN, "COM1:", IN},
      {OUT, "COM1:", OUT},
      {APP, "COM2:", OUT},
      {APP, "COM1:9600,N,8,1", OUT},
      {IN, "C:\\DEV\\NULL", IN},
      {OUT, "C:\\DEV\\NULL", OUT},
      {APP, "C:\\DEV\\NULL", OUT},
  };
  for (const auto& c : cases) {
    Bench b;
    b.host.AddSerialLine(HostDevice::SerialLine1);
    b.host.AddSerialLine(HostDevice::SerialLine2);
    b.host.AddCharacterDevice("C:/DEV/NULL");
    ASSERT_EQ(b.Open(c.mode, 3, c.name), 0) << c.name << " " << ModeName(c.mode);
    const Channel* channel = b.rt.channels.Lookup(3);
    ASSERT_NE(channel, nullptr) << c.name;
    EXPECT_EQ(channel->Mode, c.becomes) << c.name << " " << ModeName(c.mode);
    EXPECT_TRUE(channel->IsCharacterDevice) << c.name;
    int32_t length = 0;
    EXPECT_EQ(b.Length(3, &length), 0) << c.name;
    EXPECT_EQ(length, 1) << c.name;
  }
  // A serial line the host does not have.
  Bench b;
  EXPECT_EQ(b.Open(OUT, 3, "COM1:"), 68);
  EXPECT_EQ(b.rt.channels.Lookup(3), nullptr);
}

// --- OpenChannel: the host's answers per mode ------------------------------

TEST(OpenChannel, HostAnswersPerMode) {
  using Setup = void (*)(FakeHost&);
  const Setup nothing = [](FakeHost&) {};
  const Setup read_only = [](FakeHost& h) { h.SetReadOnly("CAL.ICS"); };
  const Setup denied = [](FakeHost& h) {
    h.FailOn(HostOp::Open, "CAL.ICS", HostAnswer::AccessDenied);
  };
  const Setup shared = [](FakeHost& h) {
    h.FailOn(HostOp::Open, "CAL.ICS", HostAnswer::SharingViolation);
  };
  const Setup too_many = [](FakeHost& h) {
    h.FailOn(HostOp::Open, "CAL.ICS", HostAnswer::OtherRefusal);
  };
  const Setup directory_full = [](FakeHost& h) {
    h.FailOn(HostOp::Open, "CAL.ICS", HostAnswer::DirectoryFull);
  };
  // The append search reads the file's last bytes.
  const Setup read_shared = [](FakeHost& h) {
    h.FailOn(HostOp::Read, "CAL.ICS", HostAnswer::SharingViolation);
  };
  const Setup read_denied = [](FakeHost& h) {
    h.FailOn(HostOp::Read, "CAL.ICS", HostAnswer::AccessDenied);
  };
  // Denied for reading and writing, allowed for writing alone.
  const Setup write_only = [](FakeHost& h) { h.FailNext(HostOp::Open, HostAnswer::AccessDenied); };
  const Setup write_only_shared = [](FakeHost& h) {
    h.FailNext(HostOp::Open, HostAnswer::AccessDenied);
    h.FailNext(HostOp::Open, HostAnswer::SharingViolation);
  };
  const struct {
    const char* what;
    Setup setup;
    ChannelMode mode;
    std::string_view name;
    int failure;
  } cases[] = {
      {"path not found", nothing, IN, "NODIR\\CAL.ICS", 76},
      {"path not found", nothing, OUT, "NODIR\\CAL.ICS", 76},
      {"path not found", nothing, APP, "NODIR\\CAL.ICS", 76},
      {"file not found", nothing, IN, "NEW.ICS", 53},
      {"file not found: created", nothing, OUT, "NEW.ICS", 0},
      {"file not found: created", nothing, APP, "NEW.ICS", 0},
      {"read-only", read_only, IN, "CAL.ICS", 0},
      {"read-only", read_only, OUT, "CAL.ICS", 75},
      {"read-only", read_only, APP, "CAL.ICS", 75},
      {"access denied", denied, IN, "CAL.ICS", 75},
      {"access denied", denied, OUT, "CAL.ICS", 75},
      {"access denied", denied, APP, "CAL.ICS", 75},
      {"sharing violation", shared, IN, "CAL.ICS", 70},
      {"sharing violation", shared, OUT, "CAL.ICS", 70},
      {"sharing violation", shared, APP, "CAL.ICS", 70},
      {"writable, not readable", write_only, APP, "CAL.ICS", 75},
      {"denied, then a sharing violation", write_only_shared, APP, "CAL.ICS", 70},
      {"other refusal", too_many, IN, "CAL.ICS", 53},
      {"other refusal", too_many, OUT, "CAL.ICS", 67},
      {"other refusal", too_many, APP, "CAL.ICS", 75},
      {"directory full", directory_full, IN, "CAL.ICS", 53},
      {"directory full", directory_full, OUT, "CAL.ICS", 67},
      {"directory full", directory_full, APP, "CAL.ICS", 75},
      {"append search: read a sharing violation", read_shared, APP, "CAL.ICS", 70},
      {"append search: read denied", read_denied, APP, "CAL.ICS", 75},
      {"a directory", nothing, IN, "DIR.ICS", 75},
      {"a directory", nothing, OUT, "DIR.ICS", 75},
      {"a directory", nothing, APP, "DIR.ICS", 75},
  };
  for (const auto& c : cases) {
    Bench b;
    b.host.AddFile("CAL.ICS", INPUT_TEXT);
    b.host.AddDirectory("DIR.ICS");
    c.setup(b.host);
    EXPECT_EQ(b.Open(c.mode, 1, c.name), c.failure) << c.what << ", " << ModeName(c.mode);
    EXPECT_EQ(b.rt.channels.Lookup(1) != nullptr, c.failure == 0) << c.what;
    if (c.failure != 0) {
      EXPECT_TRUE(b.host.open_handles().empty()) << c.what << ", " << ModeName(c.mode);
    }
    EXPECT_EQ(b.Content("CAL.ICS"), INPUT_TEXT) << c.what << ", " << ModeName(c.mode);
    EXPECT_FALSE(b.host.HasDirectory("NODIR")) << c.what;
    EXPECT_EQ(b.host.HasFile("NEW.ICS"), c.mode != IN && c.name == "NEW.ICS")
        << c.what << ", " << ModeName(c.mode);
  }
}

// Refused for reading and writing, an append open tries writing alone: a
// file that can be written but not read is refused as well. The same holds
// for the open after a creation.
TEST(OpenChannel, AppendingRetriesWithWriteAccessAlone) {
  const struct {
    const char* what;
    std::string_view name;
    int denied_open;   // the open refused as access denied
    HostAnswer retry;  // the answer to the write-only open
    std::vector<std::string> calls;
    int failure;
  } cases[] = {
      {"first open, retry succeeds", "CAL.ICS", 1, HostAnswer::Ok,
       {"open C:/CAL.ICS readwrite", "open C:/CAL.ICS write", "close 3"}, 75},
      {"first open, retry denied", "CAL.ICS", 1, HostAnswer::AccessDenied,
       {"open C:/CAL.ICS readwrite", "open C:/CAL.ICS write"}, 75},
      {"first open, retry a sharing violation", "CAL.ICS", 1, HostAnswer::SharingViolation,
       {"open C:/CAL.ICS readwrite", "open C:/CAL.ICS write"}, 70},
      {"second open, retry succeeds", "NEW.VCS", 2, HostAnswer::Ok,
       {"open C:/NEW.VCS readwrite", "create C:/NEW.VCS", "open C:/NEW.VCS readwrite",
        "open C:/NEW.VCS write", "close 3"},
       75},
      {"second open, retry a sharing violation", "NEW.VCS", 2, HostAnswer::SharingViolation,
       {"open C:/NEW.VCS readwrite", "create C:/NEW.VCS", "open C:/NEW.VCS readwrite",
        "open C:/NEW.VCS write"},
       70},
  };
  for (const auto& c : cases) {
    Bench b;
    b.host.AddFile("CAL.ICS", INPUT_TEXT);
    b.host.FailNth(HostOp::Open, c.denied_open, HostAnswer::AccessDenied);
    if (c.retry != HostAnswer::Ok) b.host.FailNth(HostOp::Open, c.denied_open + 1, c.retry);
    EXPECT_EQ(b.Open(APP, 1, c.name), c.failure) << c.what;
    EXPECT_EQ(b.host.calls(), c.calls) << c.what;
    EXPECT_TRUE(b.host.open_handles().empty()) << c.what;
    EXPECT_EQ(b.Content("CAL.ICS"), INPUT_TEXT) << c.what;
  }
}

TEST(OpenChannel, MissingFileIsCreatedThenOpenedAgain) {
  const struct {
    ChannelMode mode;
    std::vector<std::string> opens;
  } cases[] = {
      {OUT, {"open C:/NEW.VCS write", "create C:/NEW.VCS", "open C:/NEW.VCS write"}},
      {APP,
       {"open C:/NEW.VCS readwrite", "create C:/NEW.VCS", "open C:/NEW.VCS readwrite"}},
  };
  for (const auto& c : cases) {
    Bench b;
    ASSERT_EQ(b.Open(c.mode, 2, "NEW.VCS"), 0) << ModeName(c.mode);
    EXPECT_EQ(b.Opens(), c.opens) << ModeName(c.mode);
    EXPECT_EQ(b.host.open_handles().size(), 1u) << ModeName(c.mode);
    EXPECT_EQ(b.Content("NEW.VCS"), "") << ModeName(c.mode);
  }
}

TEST(OpenChannel, CreationRefusals) {
  const struct {
    const char* what;
    HostOp operation;
    int nth;
    HostAnswer answer;
    ChannelMode mode;
    int failure;
  } cases[] = {
      {"creation: directory full", HostOp::Create, 1, HostAnswer::DirectoryFull, OUT, 67},
      {"creation: directory full", HostOp::Create, 1, HostAnswer::DirectoryFull, APP, 67},
      {"creation: access denied", HostOp::Create, 1, HostAnswer::AccessDenied, OUT, 75},
      {"creation: access denied", HostOp::Create, 1, HostAnswer::AccessDenied, APP, 75},
      {"creation: file not found", HostOp::Create, 1, HostAnswer::FileNotFound, OUT, 53},
      {"creation: file not found", HostOp::Create, 1, HostAnswer::FileNotFound, APP, 53},
      {"creation: other refusal", HostOp::Create, 1, HostAnswer::OtherRefusal, OUT, 67},
      {"creation: other refusal", HostOp::Create, 1, HostAnswer::OtherRefusal, APP, 75},
      {"creation: path not found", HostOp::Create, 1, HostAnswer::PathNotFound, OUT, 67},
      {"creation: path not found", HostOp::Create, 1, HostAnswer::PathNotFound, APP, 75},
      {"second open: file not found", HostOp::Open, 2, HostAnswer::FileNotFound, OUT, 53},
      {"second open: file not found", HostOp::Open, 2, HostAnswer::FileNotFound, APP, 53},
      {"second open: access denied", HostOp::Open, 2, HostAnswer::AccessDenied, OUT, 75},
      {"second open: access denied", HostOp::Open, 2, HostAnswer::AccessDenied, APP, 75},
      {"second open: sharing violation", HostOp::Open, 2, HostAnswer::SharingViolation, OUT, 70},
      {"second open: sharing violation", HostOp::Open, 2, HostAnswer::SharingViolation, APP, 70},
      {"second open: other refusal", HostOp::Open, 2, HostAnswer::OtherRefusal, OUT, 67},
      {"second open: other refusal", HostOp::Open, 2, HostAnswer::OtherRefusal, APP, 75},
      {"second open: path not found", HostOp::Open, 2, HostAnswer::PathNotFound, OUT, 67},
      {"second open: path not found", HostOp::Open, 2, HostAnswer::PathNotFound, APP, 75},
  };
  for (const auto& c : cases) {
    Bench b;
    b.host.FailNth(c.operation, c.nth, c.answer);
    EXPECT_EQ(b.Open(c.mode, 2, "NEW.VCS"), c.failure) << c.what << ", " << ModeName(c.mode);
    EXPECT_EQ(b.rt.channels.Lookup(2), nullptr) << c.what;
    EXPECT_TRUE(b.host.open_handles().empty()) << c.what << ", " << ModeName(c.mode);
    // A file the open created stays.
    EXPECT_EQ(b.host.HasFile("NEW.VCS"), c.operation == HostOp::Open)
        << c.what << ", " << ModeName(c.mode);
  }
}

// --- Appending: the write position -----------------------------------------

std::string Bytes(size_t length, size_t mark_at = std::string::npos) {
  std::string bytes;
  for (size_t i = 0; i < length; ++i) bytes += static_cast<char>('a' + i % 26);
  if (mark_at != std::string::npos) bytes[mark_at] = END_OF_FILE_MARK;
  return bytes;
}

TEST(OpenChannel, AppendingWritesFromTheFirstMarkInTheLast128Bytes) {
  const struct {
    const char* what;
    std::string content;
    size_t position;  // where "X" CR LF lands
  } cases[] = {
      {"empty file", "", 0},
      {"no mark", "AB\r\n", 4},
      {"mark at the end", "AB\r\n\x1A", 4},
      {"mark inside, bytes after it", "AB\x1A" "CDEFG", 2},
      {"two marks", "A\x1A" "B\x1A" "C", 1},
      {"only a mark", "\x1A", 0},
      {"300 bytes, mark at 250", Bytes(300, 250), 250},
      {"300 bytes, mark at 172 (first byte searched)", Bytes(300, 172), 172},
      {"300 bytes, mark at 171 (not searched)", Bytes(300, 171), 300},
      {"200 bytes, mark at 10", Bytes(200, 10), 200},
      {"128 bytes, mark at 0", Bytes(128, 0), 0},
      {"129 bytes, mark at 0", Bytes(129, 0), 129},
      {"129 bytes, mark at 1", Bytes(129, 1), 1},
      {"2000 bytes, mark at 1999", Bytes(2000, 1999), 1999},
      {"2000 bytes, no mark", Bytes(2000), 2000},
  };
  for (const auto& c : cases) {
    std::string expected = c.content.substr(0, c.position) + "X\r\n";
    if (c.position + 3 < c.content.size()) expected += c.content.substr(c.position + 3);

    Bench b;
    b.host.AddFile("LOG.TXT", c.content);
    ASSERT_EQ(b.Open(APP, 2, "LOG.TXT"), 0) << c.what;
    int32_t length = -1;
    EXPECT_EQ(b.Length(2, &length), 0) << c.what;
    EXPECT_EQ(length, static_cast<int32_t>(c.content.size())) << c.what;
    ASSERT_EQ(b.Write(2, "X"), 0) << c.what;
    ASSERT_EQ(b.Close(2), 0) << c.what;
    EXPECT_EQ(b.Content("LOG.TXT"), expected) << c.what;

    // Opened and closed without writes, the file keeps its bytes.
    Bench unchanged;
    unchanged.host.AddFile("LOG.TXT", c.content);
    ASSERT_EQ(unchanged.Open(APP, 2, "LOG.TXT"), 0) << c.what;
    ASSERT_EQ(unchanged.Close(2), 0) << c.what;
    EXPECT_EQ(unchanged.Content("LOG.TXT"), c.content) << c.what;
  }
}

// --- ChannelLength ---------------------------------------------------------

TEST(ChannelLength, IsTheStoredLengthAsA32BitNumber) {
  using Setup = void (*)(Bench&);
  const struct {
    const char* what;
    Setup setup;
    int32_t length;
  } cases[] = {
      {"70000 bytes for input",
       [](Bench& b) {
         b.host.AddFile("BIG.ICS", std::string(70000, 'x'));
         ASSERT_EQ(b.Open(IN, 1, "BIG.ICS"), 0);
       },
       70000},
      {"70000 bytes for appending",
       [](Bench& b) {
         b.host.AddFile("BIG.ICS", std::string(70000, 'x'));
         ASSERT_EQ(b.Open(APP, 1, "BIG.ICS"), 0);
       },
       70000},
      {"a single 0x1A",
       [](Bench& b) {
         b.host.AddFile("EOF.ICS", "\x1A");
         ASSERT_EQ(b.Open(APP, 1, "EOF.ICS"), 0);
       },
       1},
      {"created by an append open", [](Bench& b) { ASSERT_EQ(b.Open(APP, 1, "NEW.VCS"), 0); },
       0},
      {"created by an output open", [](Bench& b) { ASSERT_EQ(b.Open(OUT, 1, "NEW.VCS"), 0); },
       0},
      {"pending output is written out first",
       [](Bench& b) {
         ASSERT_EQ(b.Open(OUT, 1, "NEW.VCS"), 0);
         ASSERT_EQ(b.Write(1, "ABC"), 0);
       },
       5},
      {"output over old content: the cut is written out first",
       [](Bench& b) {
         b.host.AddFile("OLD.VCS", "OLD CONTENT\r\n");
         ASSERT_EQ(b.Open(OUT, 1, "OLD.VCS"), 0);
       },
       0},
      {"character device for input",
       [](Bench& b) {
         b.host.AddCharacterDevice("C:/DEV/TTY", "abc");
         ASSERT_EQ(b.Open(IN, 1, "C:\\DEV\\TTY"), 0);
       },
       1},
      {"character device for output",
       [](Bench& b) {
         b.host.AddCharacterDevice("C:/DEV/NULL");
         ASSERT_EQ(b.Open(OUT, 1, "C:\\DEV\\NULL"), 0);
       },
       1},
      {"character device for appending",
       [](Bench& b) {
         b.host.AddCharacterDevice("C:/DEV/NULL");
         ASSERT_EQ(b.Open(APP, 1, "C:\\DEV\\NULL"), 0);
       },
       1},
  };
  for (const auto& c : cases) {
    Bench b;
    c.setup(b);
    int32_t length = -1;
    EXPECT_EQ(b.Length(1, &length), 0) << c.what;
    EXPECT_EQ(length, c.length) << c.what;
  }
  {
    Bench b;
    b.host.AddFile("NEW.VCS");
    ASSERT_EQ(b.Open(OUT, 1, "NEW.VCS"), 0);
    ASSERT_EQ(b.Write(1, "ABC"), 0);
    int32_t length = -1;
    ASSERT_EQ(b.Length(1, &length), 0);
    EXPECT_EQ(b.Content("NEW.VCS"), "ABC\r\n");
  }
  for (int number : {2, 0, 256}) {
    Bench b;
    int32_t length = -1;
    EXPECT_EQ(b.Length(number, &length), 52) << number;
  }
}

// --- WriteLine -------------------------------------------------------------

// The same file and line: all that a report's address names of a step.
bool SameStep(const ProgramStep& a, const ProgramStep& b) {
  return a.line() == b.line() && std::string_view(a.file()) == std::string_view(b.file());
}

// The file holds whole blocks of 512 bytes, each from the moment it is full
// and one more byte follows, and the rest from the close. A host that takes
// less than the first block (511 bytes, or one less than all) makes the run
// fail where that block went out: at the step of the line that added its
// 513th byte, or at the close.
TEST(WriteLine, GoesOutInBlocksOf512WhenOneMoreByteFollows) {
  constexpr int AT_CLOSE = -1;
  const struct {
    std::vector<size_t> lines;  // text lengths; each line adds CR LF
    size_t before_close;        // bytes in the file after the writes
    int first_block_step;       // the line whose step sees the first block go
  } cases[] = {
      {{598}, 512, 0},
      {{510}, 0, AT_CLOSE},
      {{511}, 512, 0},
      {{510, 0}, 512, 1},
      {{298, 298}, 512, 1},
      {{1023}, 1024, 0},
      {{0}, 0, AT_CLOSE},
  };
  // One step for each line written, and one for the close.
  const ProgramStep line_steps[] = {
      ProgramStep::Here(),
      ProgramStep::Here(),
  };
  const ProgramStep close_step = ProgramStep::Here();
  ASSERT_FALSE(SameStep(line_steps[0], line_steps[1]));
  for (const auto& c : cases) {
    const std::string label = "first line of " + std::to_string(c.lines[0]);
    std::string expected;
    size_t total = 0;
    for (size_t length : c.lines) total += length + 2;
    const size_t room = std::min<size_t>(511, total - 1);
    Bench b;
    Bench short_of_room;
    short_of_room.host.SetCapacity("OUT.VCS", room);
    for (Bench* bench : {&b, &short_of_room}) {
      ASSERT_EQ(bench->Open(OUT, 2, "OUT.VCS"), 0);
    }
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const std::string text(c.lines[i], 'x');
      ASSERT_LT(i, std::size(line_steps)) << label;
      for (Bench* bench : {&b, &short_of_room}) {
        bench->rt.run.MarkStep(line_steps[i]);
        ASSERT_EQ(bench->Write(2, text), 0) << label;
      }
      expected += text + "\r\n";
    }
    ASSERT_EQ(b.Commit(), 0) << label;
    EXPECT_EQ(b.Content("OUT.VCS"), expected.substr(0, c.before_close)) << label;
    ASSERT_EQ(b.Close(2), 0) << label;
    EXPECT_EQ(b.Content("OUT.VCS"), expected) << label;

    short_of_room.rt.run.MarkStep(close_step);
    EXPECT_EQ(short_of_room.Close(2), 61) << label;
    const ProgramStep& failed = short_of_room.rt.run.step();
    const ProgramStep& expected_step = c.first_block_step == AT_CLOSE
                                           ? close_step
                                           : line_steps[static_cast<size_t>(c.first_block_step)];
    EXPECT_TRUE(SameStep(failed, expected_step))
        << label << ": failed at line " << failed.line() << ", expected " << expected_step.line();
    EXPECT_EQ(short_of_room.Content("OUT.VCS"), expected.substr(0, room)) << label;
  }
}

TEST(WriteLine, EveryByteReachesADiskFileUnchanged) {
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"letters", "DTSTART:20080101"},
      {"NUL and 0x1A", std::string("A\0\x1A" "B", 4)},
      {"CR LF inside", "A\r\nB"},
      {"all 256 byte values", all_bytes},
      {"1000 bytes", std::string(1000, 'y')},
  };
  for (const auto& c : cases) {
    Bench b;
    ASSERT_EQ(b.Open(OUT, 2, "OUT.VCS"), 0) << c.what;
    ASSERT_EQ(b.Write(2, c.text), 0) << c.what;
    ASSERT_EQ(b.Close(2), 0) << c.what;
    EXPECT_EQ(b.Content("OUT.VCS"), c.text + "\r\n") << c.what;
  }
}

TEST(WriteLine, ACharacterDeviceGetsEachLineAtOnceWithout0x1A) {
  const struct {
    ChannelMode mode;
    std::string_view name;
  } cases[] = {{OUT, "C:\\DEV\\TTY"}, {APP, "C:\\DEV\\TTY"}};
  for (const auto& c : cases) {
    Bench b;
    b.host.AddCharacterDevice("C:/DEV/TTY");
    ASSERT_EQ(b.Open(c.mode, 2, c.name), 0) << ModeName(c.mode);
    ASSERT_EQ(b.Write(2, "A\x1A" "B"), 0);
    EXPECT_EQ(b.Content("C:/DEV/TTY"), "AB\r\n") << ModeName(c.mode);
    ASSERT_EQ(b.Write(2, ""), 0);
    EXPECT_EQ(b.Content("C:/DEV/TTY"), "AB\r\n\r\n") << ModeName(c.mode);
    const std::vector<size_t> byte_at_a_time(6, 1);
    EXPECT_EQ(b.host.WriteSizes("C:/DEV/TTY"), byte_at_a_time) << ModeName(c.mode);
  }
  Bench serial;
  serial.host.AddSerialLine(HostDevice::SerialLine1);
  ASSERT_EQ(serial.Open(OUT, 2, "COM1:"), 0);
  ASSERT_EQ(serial.Write(2, "A\x1A" "B"), 0);
  EXPECT_EQ(serial.host.SerialOutput(HostDevice::SerialLine1), "AB\r\n");
}

TEST(WriteLine, NeedsAChannelOpenForWriting) {
  using Setup = void (*)(Bench&);
  const struct {
    const char* what;
    Setup setup;
    int number;
    int failure;
  } cases[] = {
      {"input channel",
       [](Bench& b) {
         b.host.AddFile("IN.ICS", INPUT_TEXT);
         ASSERT_EQ(b.Open(IN, 1, "IN.ICS"), 0);
       },
       1, 54},
      {"input channel on a device",
       [](Bench& b) {
         b.host.AddCharacterDevice("C:/DEV/TTY");
         ASSERT_EQ(b.Open(IN, 1, "C:\\DEV\\TTY"), 0);
       },
       1, 54},
      {"closed number", [](Bench&) {}, 2, 52},
      {"number closed again",
       [](Bench& b) {
         ASSERT_EQ(b.Open(OUT, 2, "OUT.VCS"), 0);
         ASSERT_EQ(b.Close(2), 0);
       },
       2, 52},
      {"number 0", [](Bench&) {}, 0, 52},
      {"number 256", [](Bench&) {}, 256, 52},
  };
  for (const auto& c : cases) {
    Bench b;
    c.setup(b);
    EXPECT_EQ(b.Write(c.number, "X"), c.failure) << c.what;
  }
}

TEST(WriteLine, ReleasesAnIntermediateText) {
  Bench b;
  ASSERT_EQ(b.Open(OUT, 2, "OUT.VCS"), 0);
  const int32_t record = b.rt.pool.used();
  ASSERT_EQ(b.Outcome([&] { b.rt.channels.WriteLine(2, b.rt.text.Blanks(3)); }), 0);
  EXPECT_EQ(b.rt.pool.used(), record);
  EXPECT_EQ(b.rt.pool.temporaries(), 0);
  ASSERT_EQ(b.Close(2), 0);
  EXPECT_EQ(b.Content("OUT.VCS"), "   \r\n");
}

// --- The cut of a file opened for output -----------------------------------

TEST(WriteLine, OldContentStaysUntilTheFirstWriteOutOrTheClose) {
  Bench b;
  b.host.AddFile("OUT.VCS", "OLD CONTENT\r\n");
  ASSERT_EQ(b.Open(OUT, 2, "OUT.VCS"), 0);
  EXPECT_EQ(b.Content("OUT.VCS"), "OLD CONTENT\r\n");
  ASSERT_EQ(b.Write(2, "NEW"), 0);
  EXPECT_EQ(b.Content("OUT.VCS"), "OLD CONTENT\r\n");
  ASSERT_EQ(b.Close(2), 0);
  EXPECT_EQ(b.Content("OUT.VCS"), "NEW\r\n");

  Bench no_writes;
  no_writes.host.AddFile("OUT.VCS", "OLD CONTENT\r\n");
  ASSERT_EQ(no_writes.Open(OUT, 2, "OUT.VCS"), 0);
  ASSERT_EQ(no_writes.Close(2), 0);
  EXPECT_EQ(no_writes.Content("OUT.VCS"), "");

  // The first block goes out into a file already cut.
  Bench long_old;
  long_old.host.AddFile("OUT.VCS", std::string(1000, 'o'));
  ASSERT_EQ(long_old.Open(OUT, 2, "OUT.VCS"), 0);
  ASSERT_EQ(long_old.Write(2, std::string(598, 'n')), 0);
  ASSERT_EQ(long_old.Commit(), 0);
  EXPECT_EQ(long_old.Content("OUT.VCS"), std::string(512, 'n'));
  ASSERT_EQ(long_old.Close(2), 0);
  EXPECT_EQ(long_old.Content("OUT.VCS"), std::string(598, 'n') + "\r\n");
}

// --- Write-outs that fail --------------------------------------------------

TEST(WriteOut, FewerBytesAcceptedClosesTheChannel) {
  using Step = int (*)(Bench&);
  const struct {
    const char* what;
    size_t capacity;
    std::string text;  // written before the step
    Step step;         // the step that writes out
    std::string kept;
    ChannelMode mode = OUT;
  } cases[] = {
      {"block write-out", 100, "",
       [](Bench& b) {
         int failure = b.Write(2, std::string(598, 'z'));
         return failure != 0 ? failure : b.Commit();
       },
       std::string(100, 'z')},
      {"block write-out, appending", 100, "",
       [](Bench& b) {
         int failure = b.Write(2, std::string(598, 'z'));
         return failure != 0 ? failure : b.Commit();
       },
       std::string(100, 'z'), APP},
      {"close", 3, "ABCDE", [](Bench& b) { return b.Close(2); }, "ABC"},
      {"length", 3, "ABCDE",
       [](Bench& b) {
         int32_t length = 0;
         return b.Length(2, &length);
       },
       "ABC"},
      {"nothing fits", 0, "ABCDE", [](Bench& b) { return b.Close(2); }, ""},
  };
  for (const auto& c : cases) {
    Bench b;
    b.host.SetCapacity("OUT.VCS", c.capacity);
    ASSERT_EQ(b.Open(c.mode, 2, "OUT.VCS"), 0) << c.what;
    if (!c.text.empty()) {
      ASSERT_EQ(b.Write(2, c.text), 0) << c.what;
    }
    EXPECT_EQ(c.step(b), 61) << c.what;
    EXPECT_EQ(b.rt.channels.Lookup(2), nullptr) << c.what;
    EXPECT_TRUE(b.host.open_handles().empty()) << c.what;
    EXPECT_EQ(b.rt.pool.used(), 0) << c.what;
    EXPECT_EQ(b.Content("OUT.VCS"), c.kept) << c.what;
  }
  Bench device;
  device.host.AddCharacterDevice("C:/DEV/TTY");
  device.host.FailOn(HostOp::Write, "C:/DEV/TTY", HostAnswer::FewerBytesAccepted);
  ASSERT_EQ(device.Open(OUT, 2, "C:\\DEV\\TTY"), 0);
  EXPECT_EQ(device.Write(2, "A"), 57);
  EXPECT_EQ(device.rt.channels.Lookup(2), nullptr);
  EXPECT_TRUE(device.host.open_handles().empty());
}

TEST(WriteOut, RefusedWrite) {
  const struct {
    const char* what;
    HostOp operation;
    HostAnswer answer;
    bool device;
    bool at_close;
    int failure;
    ChannelMode mode = OUT;
  } cases[] = {
      {"access denied, block", HostOp::Write, HostAnswer::AccessDenied, false, false, 75},
      {"sharing violation, block", HostOp::Write, HostAnswer::SharingViolation, false, false, 70},
      {"other refusal, block", HostOp::Write, HostAnswer::OtherRefusal, false, false, 75},
      {"access denied, close", HostOp::Write, HostAnswer::AccessDenied, false, true, 75},
      {"sharing violation, close", HostOp::Write, HostAnswer::SharingViolation, false, true, 70},
      {"cut refused, close", HostOp::Truncate, HostAnswer::AccessDenied, false, true, 75},
      {"cut refused, block", HostOp::Truncate, HostAnswer::SharingViolation, false, false, 70},
      {"device, access denied", HostOp::Write, HostAnswer::AccessDenied, true, false, 57},
      {"device, sharing violation", HostOp::Write, HostAnswer::SharingViolation, true, false, 57},
      {"device, other refusal", HostOp::Write, HostAnswer::OtherRefusal, true, false, 57},
      {"appending: access denied, block", HostOp::Write, HostAnswer::AccessDenied, false, false, 75,
       APP},
      {"appending: sharing violation, block", HostOp::Write, HostAnswer::SharingViolation, false, false,
       70, APP},
  };
  for (const auto& c : cases) {
    Bench b;
    const std::string_view path = c.device ? "C:/DEV/TTY" : "OUT.VCS";
    if (c.device) b.host.AddCharacterDevice(path);
    b.host.AddFile("C:/OUT.VCS", "OLD");
    b.host.FailOn(c.operation, path, c.answer);
    ASSERT_EQ(b.Open(c.mode, 2, c.device ? "C:\\DEV\\TTY" : "OUT.VCS"), 0) << c.what;
    const std::string text(c.device || c.at_close ? 5 : 598, 'w');
    int failure = b.Write(2, text);
    // A block that went out with this line fails when the run next shows
    // anything.
    if (failure == 0 && !c.at_close && !c.device) failure = b.Commit();
    if (c.at_close) {
      ASSERT_EQ(failure, 0) << c.what;
      failure = b.Close(2);
    }
    EXPECT_EQ(failure, c.failure) << c.what;
    // A channel that was being closed is released; any other stays for
    // the closing sequence.
    EXPECT_EQ(b.rt.channels.Lookup(2) == nullptr, c.at_close) << c.what;
    EXPECT_EQ(b.host.open_handles().empty(), c.at_close) << c.what;
  }
}

// --- Closing ---------------------------------------------------------------

TEST(CloseChannel, AnUnknownNumberIsIgnored) {
  for (int number : {2, 0, 256, -1, 1000}) {
    Bench b;
    EXPECT_EQ(b.Close(number), 0) << number;
    EXPECT_TRUE(b.host.calls().empty()) << number;
  }
  Bench twice;
  ASSERT_EQ(twice.Open(OUT, 2, "OUT.VCS"), 0);
  ASSERT_EQ(twice.Close(2), 0);
  twice.host.ClearCalls();
  EXPECT_EQ(twice.Close(2), 0);
  EXPECT_TRUE(twice.host.calls().empty());
}

TEST(CloseChannel, FreesTheNumberAndTheRecord) {
  Bench b;
  b.host.AddFile("IN.ICS", INPUT_TEXT);
  ASSERT_EQ(b.Open(IN, 1, "IN.ICS"), 0);
  ASSERT_EQ(b.Close(1), 0);
  EXPECT_EQ(b.rt.channels.Lookup(1), nullptr);
  EXPECT_EQ(b.rt.pool.used(), 0);
  EXPECT_TRUE(b.host.open_handles().empty());
  EXPECT_EQ(b.Open(OUT, 1, "IN.ICS"), 0);
}

TEST(CloseAllChannels, ClosesEveryChannelWithEverythingWritten) {
  Bench b;
  b.host.AddFile("IN.ICS", INPUT_TEXT);
  b.host.AddFile("LOG.TXT", "OLD\r\n");
  ASSERT_EQ(b.Open(IN, 1, "IN.ICS"), 0);
  ASSERT_EQ(b.Open(OUT, 2, "OUT.VCS"), 0);
  ASSERT_EQ(b.Open(APP, 255, "LOG.TXT"), 0);
  ASSERT_EQ(b.Write(2, "TWO"), 0);
  ASSERT_EQ(b.Write(255, "NEW"), 0);
  ASSERT_EQ(b.Outcome([&] { b.rt.channels.CloseAllChannels(); }), 0);
  for (int number : {1, 2, 255}) EXPECT_EQ(b.rt.channels.Lookup(number), nullptr) << number;
  EXPECT_TRUE(b.host.open_handles().empty());
  EXPECT_EQ(b.rt.pool.used(), 0);
  EXPECT_EQ(b.Content("IN.ICS"), INPUT_TEXT);
  EXPECT_EQ(b.Content("OUT.VCS"), "TWO\r\n");
  EXPECT_EQ(b.Content("LOG.TXT"), "OLD\r\nNEW\r\n");

  Bench none;
  EXPECT_EQ(none.Outcome([&] { none.rt.channels.CloseAllChannels(); }), 0);
  EXPECT_TRUE(none.host.calls().empty());
}

// --- DeleteFiles -----------------------------------------------------------

TEST(DeleteFiles, DeletesTheOrdinaryFilesThatMatch) {
  using Setup = void (*)(Bench&);
  const Setup nothing = [](Bench&) {};
  const struct {
    const char* what;
    Setup setup;
    std::string_view pattern;
    int failure;
    std::vector<std::string> remaining;  // besides the directory D.ICS
  } cases[] = {
      {"*", nothing, "*.ICS", 0, {"C:/C.TXT", "C:/E.ICS"}},
      {"?", nothing, "?.ICS", 0, {"C:/AB.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"* in the name", nothing, "A*.*", 0, {"C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"one name", nothing, "AB.ICS", 0, {"C:/A.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"no match", nothing, "X*.ICS", 53,
       {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"only a directory matches", nothing, "D.ICS", 53,
       {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"only a device matches", nothing, "E.ICS", 53,
       {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"missing directory", nothing, "NODIR\\*.ICS", 53,
       {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"read-only file", [](Bench& b) { b.host.SetReadOnly("B.ICS"); }, "*.ICS", 75,
       {"C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"open file first", [](Bench& b) { ASSERT_EQ(b.Open(IN, 1, "A.ICS"), 0); }, "*.ICS", 55,
       {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"open file second", [](Bench& b) { ASSERT_EQ(b.Open(OUT, 3, "AB.ICS"), 0); }, "*.ICS",
       55, {"C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"refused search",
       [](Bench& b) { b.host.FailAlways(HostOp::Find, HostAnswer::OtherRefusal); }, "*.ICS", 53,
       {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"search access denied",
       [](Bench& b) { b.host.FailAlways(HostOp::Find, HostAnswer::AccessDenied); }, "*.ICS", 53,
       {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"delete refused",
       [](Bench& b) { b.host.FailOn(HostOp::Delete, "AB.ICS", HostAnswer::OtherRefusal); }, "*.ICS",
       53, {"C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"delete refused as sharing violation",
       [](Bench& b) { b.host.FailOn(HostOp::Delete, "A.ICS", HostAnswer::SharingViolation); },
       "*.ICS", 53, {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"delete refused as file not found",
       [](Bench& b) { b.host.FailOn(HostOp::Delete, "A.ICS", HostAnswer::FileNotFound); }, "*.ICS",
       53, {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"delete refused as path not found",
       [](Bench& b) { b.host.FailOn(HostOp::Delete, "A.ICS", HostAnswer::PathNotFound); }, "*.ICS",
       53, {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"bad name", nothing, "CALENDAR2008.*", 64,
       {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
      {"drive without current directory", nothing, "D:*.ICS", 68,
       {"C:/A.ICS", "C:/AB.ICS", "C:/B.ICS", "C:/C.TXT", "C:/E.ICS"}},
  };
  for (const auto& c : cases) {
    Bench b;
    for (const char* name : {"A.ICS", "AB.ICS", "B.ICS", "C.TXT"}) b.host.AddFile(name, "x");
    b.host.AddDirectory("D.ICS");
    b.host.AddCharacterDevice("E.ICS");
    c.setup(b);
    EXPECT_EQ(b.Delete(c.pattern), c.failure) << c.what;
    EXPECT_EQ(b.host.FilePaths(), c.remaining) << c.what;
    EXPECT_TRUE(b.host.HasDirectory("D.ICS")) << c.what;
  }
}

// --- Hardware conditions ---------------------------------------------------

TEST(Channels, HardwareConditionsStopWithTheirNumber) {
  using Step = int (*)(Bench&, HostAnswer);
  const struct {
    const char* what;
    Step step;
    bool channel_stays;  // else no channel 2 and no handle remain
  } steps[] = {
      {"first open for input",
       [](Bench& b, HostAnswer a) {
         b.host.FailNext(HostOp::Open, a);
         return b.Open(IN, 2, "IN.ICS");
       },
       false},
      {"first open for output",
       [](Bench& b, HostAnswer a) {
         b.host.FailNext(HostOp::Open, a);
         return b.Open(OUT, 2, "IN.ICS");
       },
       false},
      {"write-only retry of an append open",
       [](Bench& b, HostAnswer a) {
         b.host.FailNext(HostOp::Open, HostAnswer::AccessDenied);
         b.host.FailNext(HostOp::Open, a);
         return b.Open(APP, 2, "IN.ICS");
       },
       false},
      {"creation",
       [](Bench& b, HostAnswer a) {
         b.host.FailNext(HostOp::Create, a);
         return b.Open(OUT, 2, "NEW.VCS");
       },
       false},
      {"second open",
       [](Bench& b, HostAnswer a) {
         b.host.FailNth(HostOp::Open, 2, a);
         return b.Open(APP, 2, "NEW.VCS");
       },
       false},
      {"append search: read",
       [](Bench& b, HostAnswer a) {
         b.host.FailNext(HostOp::Read, a);
         return b.Open(APP, 2, "IN.ICS");
       },
       false},
      {"append search: length",
       [](Bench& b, HostAnswer a) {
         b.host.FailNext(HostOp::Length, a);
         return b.Open(APP, 2, "IN.ICS");
       },
       false},
      {"serial line open",
       [](Bench& b, HostAnswer a) {
         b.host.AddSerialLine(HostDevice::SerialLine1);
         b.host.FailNext(HostOp::OpenDevice, a);
         return b.Open(OUT, 2, "COM1:");
       },
       false},
      {"block write-out",
       [](Bench& b, HostAnswer a) {
         EXPECT_EQ(b.Open(OUT, 2, "OUT.VCS"), 0);
         b.host.FailNext(HostOp::Write, a);
         int failure = b.Write(2, std::string(600, 'x'));
         return failure != 0 ? failure : b.Commit();
       },
       true},
      {"write-out at close",
       [](Bench& b, HostAnswer a) {
         EXPECT_EQ(b.Open(OUT, 2, "OUT.VCS"), 0);
         EXPECT_EQ(b.Write(2, "X"), 0);
         b.host.FailNext(HostOp::Write, a);
         return b.Close(2);
       },
       false},
      {"cut at close",
       [](Bench& b, HostAnswer a) {
         EXPECT_EQ(b.Open(OUT, 2, "OUT.VCS"), 0);
         b.host.FailNext(HostOp::Truncate, a);
         return b.Close(2);
       },
       false},
      {"close",
       [](Bench& b, HostAnswer a) {
         EXPECT_EQ(b.Open(IN, 2, "IN.ICS"), 0);
         b.host.FailNext(HostOp::Close, a);
         return b.Close(2);
       },
       false},
      {"length",
       [](Bench& b, HostAnswer a) {
         EXPECT_EQ(b.Open(IN, 2, "IN.ICS"), 0);
         b.host.FailNext(HostOp::Length, a);
         int32_t length = 0;
         return b.Length(2, &length);
       },
       true},
      {"delete: search",
       [](Bench& b, HostAnswer a) {
         b.host.FailNext(HostOp::Find, a);
         return b.Delete("IN.ICS");
       },
       false},
      {"delete",
       [](Bench& b, HostAnswer a) {
         b.host.FailNext(HostOp::Delete, a);
         return b.Delete("IN.ICS");
       },
       false},
  };
  for (const auto& s : steps) {
    for (const HardwareCondition& c : HARDWARE_CONDITIONS) {
      Bench b;
      b.host.AddFile("IN.ICS", INPUT_TEXT);
      EXPECT_EQ(s.step(b, c.answer), c.number) << s.what << ", condition " << c.number;
      EXPECT_EQ(b.rt.channels.Lookup(2) != nullptr, s.channel_stays) << s.what;
      EXPECT_EQ(b.host.open_handles().empty(), !s.channel_stays) << s.what;
      EXPECT_EQ(b.Content("IN.ICS"), INPUT_TEXT) << s.what;
    }
  }
}

TEST(Channels, RefusedRawTransferDiscardsTheChannel) {
  Bench b;
  b.host.AddCharacterDevice("C:/DEV/TTY");
  b.host.FailNext(HostOp::Raw, HostAnswer::OtherRefusal);
  EXPECT_EQ(b.Open(IN, 1, "C:\\DEV\\TTY"), 57);
  EXPECT_EQ(b.rt.channels.Lookup(1), nullptr);
  EXPECT_TRUE(b.host.open_handles().empty());
  EXPECT_EQ(b.rt.pool.used(), 0);
}

// --- The channel record in the text pool -----------------------------------

TEST(Channels, ARecordCosts544PlusTheEvenFullNameLength) {
  const struct {
    const char* cwd;
    std::string_view name;  // its full name in the comment
    int32_t cost;
  } cases[] = {
      {"", "A", 548},                 // C:\A
      {"", "AB", 550},                // C:\AB
      {"", "IN.ICS", 554},            // C:\IN.ICS
      {"DATA", "A.ICS", 558},         // C:\DATA\A.ICS
      {"DATA", "AB.ICS", 558},        // C:\DATA\AB.ICS
      {"DATA", "ABCDEFGH.ICS", 564},  // C:\DATA\ABCDEFGH.ICS
  };
  for (const auto& c : cases) {
    for (ChannelMode mode : {IN, OUT, APP}) {
      for (int32_t slack : {-1, 0, 1}) {
        Bench b(c.cost + slack);
        b.host.set_current_directory(c.cwd);
        b.host.AddFile(c.name, "x");
        const int failure = b.Open(mode, 1, c.name);
        EXPECT_EQ(failure, slack < 0 ? 7 : 0)
            << c.name << " " << ModeName(mode) << " in capacity cost" << slack;
        EXPECT_EQ(b.rt.pool.used(), slack < 0 ? 0 : c.cost) << c.name << " " << slack;
        EXPECT_EQ(b.host.open_handles().size(), slack < 0 ? 0u : 1u) << c.name << " " << slack;
        ASSERT_EQ(b.Close(1), 0);
        EXPECT_EQ(b.rt.pool.used(), 0) << c.name;
      }
    }
  }
}

TEST(Channels, ARecordThatDoesNotFitLeavesACreatedFile) {
  for (int32_t capacity : {2 * 554 - 1, 2 * 554}) {
    Bench b(capacity);
    b.host.AddFile("IN.ICS", INPUT_TEXT);
    ASSERT_EQ(b.Open(IN, 1, "IN.ICS"), 0);
    EXPECT_EQ(b.Open(OUT, 2, "NEW.ICS"), capacity < 2 * 554 ? 7 : 0) << capacity;
    EXPECT_TRUE(b.host.HasFile("NEW.ICS")) << capacity;
    EXPECT_EQ(b.host.open_handles().size(), capacity < 2 * 554 ? 1u : 2u) << capacity;
  }
}

// --- The read-only probe of the input file ---------------------------------

TEST(OpenInputProbe, OpensForReadingAndCreatesNothing) {
  const struct {
    const char* what;
    std::string_view name;
    int failure;
    bool opened;
    HostAnswer refused = HostAnswer::Ok;  // the host's answer to opening IN.ICS
  } cases[] = {
      {"existing file", "IN.ICS", 0, true},
      {"read-only file", "RO.ICS", 0, true},
      {"missing file", "NEW.ICS", 0, false},
      {"missing directory", "NODIR\\IN.ICS", 76, false},
      {"a directory", "DIR.ICS", 75, false},
      {"wildcard", "*.ICS", 64, false},
      {"bad name", "CALENDAR2008.ICS", 64, false},
      {"KYBD:", "KYBD:", 54, false},
      {"SCRN:", "SCRN:", 54, false},
      {"PIPE:", "PIPE:", 68, false},
      {"COM1:", "COM1:", 0, true},
      // Judged as an append open would be.
      {"open refused: access denied", "IN.ICS", 75, false, HostAnswer::AccessDenied},
      {"open refused: sharing violation", "IN.ICS", 70, false, HostAnswer::SharingViolation},
      {"open refused: other refusal", "IN.ICS", 75, false, HostAnswer::OtherRefusal},
      {"open refused: path not found", "IN.ICS", 76, false, HostAnswer::PathNotFound},
  };
  for (const auto& c : cases) {
    Bench b;
    b.host.AddFile("IN.ICS", INPUT_TEXT);
    b.host.AddFile("RO.ICS", INPUT_TEXT);
    b.host.SetReadOnly("RO.ICS");
    b.host.AddDirectory("DIR.ICS");
    b.host.AddSerialLine(HostDevice::SerialLine1);
    if (c.refused != HostAnswer::Ok) b.host.FailOn(HostOp::Open, "IN.ICS", c.refused);
    bool opened = false;
    EXPECT_EQ(b.Outcome([&] { opened = b.rt.channels.OpenInputProbe(1, {c.name, {}}); }),
              c.failure)
        << c.what;
    EXPECT_EQ(opened, c.opened) << c.what;
    EXPECT_EQ(b.rt.channels.Lookup(1) != nullptr, c.opened) << c.what;
    if (c.opened) {
      EXPECT_EQ(b.rt.channels.Lookup(1)->Mode, IN) << c.what;
    }
    for (const std::string& call : b.host.calls()) {
      EXPECT_FALSE(call.starts_with("create")) << c.what << ": " << call;
      EXPECT_FALSE(call.ends_with("write")) << c.what << ": " << call;
    }
    EXPECT_FALSE(b.host.HasFile("NEW.ICS")) << c.what;
  }
}

}  // namespace
}  // namespace calshift

namespace calshift {
namespace {

// The output is probed, closed and opened again: another file put in its
// place meanwhile (a rename over it) is refused with the report of a
// refused open, and neither file is written.
TEST(Channels, AnotherFilePutInPlaceOfTheProbedOneIsRefused) {
  Bench b;
  b.host.AddFile("OUT.VCS", "");
  ASSERT_EQ(b.Open(ChannelMode::Append, 2, "OUT.VCS"), 0);
  ASSERT_EQ(b.Close(2), 0);
  b.host.ReplaceFile("OUT.VCS", "SOMEONE ELSE'S\r\n");
  EXPECT_EQ(b.Open(ChannelMode::Output, 2, "OUT.VCS"), 75);
  EXPECT_EQ(b.rt.channels.Lookup(2), nullptr);
  EXPECT_EQ(b.Content("OUT.VCS"), "SOMEONE ELSE'S\r\n");
  EXPECT_TRUE(b.host.open_handles().empty());

  // The same file opens, and a name probed before another is not held to it.
  Bench same;
  same.host.AddFile("OUT.VCS", "");
  same.host.AddFile("OTHER.VCS", "");
  ASSERT_EQ(same.Open(ChannelMode::Append, 2, "OUT.VCS"), 0);
  ASSERT_EQ(same.Close(2), 0);
  EXPECT_EQ(same.Open(ChannelMode::Output, 2, "OUT.VCS"), 0);
  EXPECT_EQ(same.Open(ChannelMode::Output, 3, "OTHER.VCS"), 0);
}

// A request that gave up for a pending break ends the run through the
// break: no report of its own, the channel closed, what the host took
// kept.
TEST(Channels, AnInterruptedRequestEndsTheRunThroughTheBreak) {
  for (HostOp operation : {HostOp::Write, HostOp::Length, HostOp::Open}) {
    Bench b;
    b.host.AddFile("OUT.VCS", "");
    ASSERT_EQ(b.Open(ChannelMode::Output, 2, "OUT.VCS"), 0);
    ASSERT_EQ(b.Write(2, std::string(600, 'x')), 0);
    // The first block reaches the host before anything more is shown.
    ASSERT_EQ(b.Commit(), 0);
    b.host.FailNext(operation, HostAnswer::Interrupted);
    int outcome = 0;
    if (operation == HostOp::Write) {
      outcome = b.Write(2, std::string(600, 'y'));
      if (outcome == 0) outcome = b.Commit();
    }
    if (operation == HostOp::Length) {
      int32_t length = 0;
      outcome = b.Length(2, &length);
    }
    if (operation == HostOp::Open) outcome = b.Open(ChannelMode::Input, 1, "OUT.VCS");
    EXPECT_EQ(outcome, -1) << operation;
    EXPECT_EQ(b.rt.run.report_kind(), ReportKind::Break) << operation;
    EXPECT_EQ(b.host.standard_output(), "*Unterbrochen*") << operation;
    if (operation == HostOp::Write) {
      // The block the host refused is gone with its channel; the one it
      // took before stays.
      EXPECT_EQ(b.rt.channels.Lookup(2), nullptr);
      EXPECT_EQ(b.Content("OUT.VCS"), std::string(512, 'x'));
    }
  }
}

// A write that gives up while the channels are closed at a normal end:
// the run did not write all it had, so it ends as a break; after a report
// the report stands.
TEST(Channels, AnInterruptedCloseAtTheEndEndsAsABreakUnlessReported) {
  for (bool reported : {false, true}) {
    Bench b;
    b.host.AddFile("OUT.VCS", "");
    ASSERT_EQ(b.Open(ChannelMode::Output, 2, "OUT.VCS"), 0);
    ASSERT_EQ(b.Write(2, "line"), 0);
    b.host.FailNext(HostOp::Write, HostAnswer::Interrupted);
    if (reported) {
      ASSERT_EQ(b.Outcome([&] { b.rt.run.StopRun(); }), -1);
    }
    const ExitStatus status = b.rt.Finish();
    EXPECT_EQ(status, reported ? ExitStatus::Stopped : ExitStatus::Interrupted);
    EXPECT_EQ(b.host.standard_output().ends_with("*Unterbrochen*"), !reported);
    EXPECT_TRUE(b.host.open_handles().empty());
  }
}

}  // namespace
}  // namespace calshift
