#include "files/file_names.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_host.h"

namespace calshift {
namespace {

constexpr const char* NO_DIRECTORY = "<none>";

// `count` components of eight letters: a current directory of
// 9 * count - 1 bytes, so "C:\" + it + "\" takes 9 * count + 3.
std::string DeepDirectory(int count) {
  std::string directory;
  for (int i = 0; i < count; ++i) {
    if (i > 0) directory += '\\';
    directory += "DIRECTRY";
  }
  return directory;
}

struct NameCase {
  std::string cwd;  // of drive C, the current drive
  std::string judged;
  std::string typed;
  NameFault fault;
  std::string text;
  bool wildcard;
  char drive;
  std::string path;

  NameCase In(std::string directory) const {
    NameCase c = *this;
    c.cwd = std::move(directory);
    return c;
  }
  NameCase On(char host_drive) const {
    NameCase c = *this;
    c.drive = host_drive;
    return c;
  }
  NameCase Wild() const {
    NameCase c = *this;
    c.wildcard = true;
    return c;
  }
};

// Current directory DATA; an empty `typed` means none was given.
NameCase Good(std::string judged, std::string typed, std::string text, std::string path) {
  return {"DATA", judged, typed, NameFault::None, text, false, 'C', path};
}

NameCase Bad(std::string judged, NameFault fault = NameFault::BadName) {
  return {"DATA", judged, "", fault, "", false, 'C', ""};
}

std::vector<NameCase> NameCases() {
  // 13 components: the prefix "C:\...\" is 120 bytes.
  const std::string deep = DeepDirectory(13);
  const std::string deep_full = "C:\\" + deep + "\\";
  const std::string deeper = DeepDirectory(14);  // prefix of 129 bytes
  std::vector<NameCase> cases = {
      // Shaping and the host spelling.
      Good("A.ICS", "a.ics", "C:\\DATA\\A.ICS", "a.ics"),
      Good("..\\A.ICS", "..\\a.ics", "C:\\A.ICS", "../a.ics"),
      Good("D:\\X\\.\\A.ICS", "D:\\X\\.\\a.ics", "D:\\X\\A.ICS", "/X/./a.ics").On('D'),
      Good("A.ICSX", "a.icsx", "C:\\DATA\\A.ICS", "a.icsx"),
      Good("LONGFILENAME", "longfilename", "C:\\DATA\\LONGFILE.NAME", "longfilename"),
      Good("LONGCALENDAR", "", "C:\\DATA\\LONGCALE.NDAR", "LONGCALENDAR"),
      Good("ABCDEFGHIJKLMN", "", "C:\\DATA\\ABCDEFGH.IJKL", "ABCDEFGHIJKLMN"),
      Good("ABCDEFGH.ICS", "", "C:\\DATA\\ABCDEFGH.ICS", "ABCDEFGH.ICS"),
      Good("A.", "", "C:\\DATA\\A.", "A."),
      Bad("CALENDAR2008.ICS"),
      Good("A B.ICS", "a b.ics", "C:\\DATA\\A B.ICS", "a b.ics"),
      Good("B\x84R.ICS", "", "C:\\DATA\\B\x84R.ICS", "B\x84R.ICS"),
      Good("A\x7F.ICS", "", "C:\\DATA\\A\x7F.ICS", "A\x7F.ICS"),
      Good(".\\A.ICS", "", "C:\\DATA\\A.ICS", "./A.ICS"),
      Good("SUB/A.ICS", "sub/a.ics", "C:\\DATA\\SUB/A.ICS", "sub/a.ics"),
      Good("SUB\\\\A", "", "C:\\DATA\\SUB\\\\A", "SUB//A"),
      Good("A.ICS", "", "C:\\A.ICS", "A.ICS").In(""),

      // Drives and the current directory.
      Good("C:", "", "C:\\DATA\\", ""),
      Good("C:A.ICS", "c:a.ics", "C:\\DATA\\A.ICS", "a.ics"),
      Good("C:\\X", "c:\\x", "C:\\X", "/x"),
      Good("\\X", "", "C:\\X", "/X"),
      Good("/X", "/x", "C:/X", "/x"),
      Bad("D:A.ICS", NameFault::NoSuchDrive),
      Bad("D:", NameFault::NoSuchDrive),
      Bad("D:A+B", NameFault::NoSuchDrive),  // the drive is asked first
      Bad("A.ICS", NameFault::NoSuchDrive).In(NO_DIRECTORY),
      Good("\\A.ICS", "", "C:\\A.ICS", "/A.ICS").In(NO_DIRECTORY),
      Good("Q:/A.ICS", "q:/a.ics", "Q:/A.ICS", "/a.ics").On('Q'),

      // The host gets the typed spelling, with '/' between components.
      Good("A/B.ICS", "a/b.ics", "C:\\DATA\\A/B.ICS", "a/b.ics"),
      Good("A\\B.ICS", "a\\B.ics", "C:\\DATA\\A\\B.ICS", "a/B.ics"),

      // Dot components.
      Good(".", "", "C:\\DATA\\", "."),
      Good("..", "", "C:\\", ".."),
      Good("A\\.", "", "C:\\DATA\\A\\", "A/."),
      Good("DATA\\..\\..\\A", "", "C:\\A", "DATA/../../A"),
      Good("X/./Y", "", "C:\\DATA\\X/Y", "X/./Y"),
      Bad("..\\..\\A"),
      Bad("C:\\..\\A"),
      Bad("..").In(""),
      Bad("...\\A"),
      Bad("..X"),
      Bad(".ICS"),
      Bad("SUB\\.X"),
      Bad("A.B.C"),
      Bad("A.."),
      Bad("ABCDEFGHIJKLM.X"),  // a dropped dot is still a second dot

      // The wildcard mark: only the last component counts.
      Good("*.ICS", "", "C:\\DATA\\*.ICS", "*.ICS").Wild(),
      Good("SUB\\A?", "", "C:\\DATA\\SUB\\A?", "SUB/A?").Wild(),
      Good("A.ICS*", "", "C:\\DATA\\A.ICS", "A.ICS*").Wild(),  // also when dropped
      Good("*\\A.ICS", "", "C:\\DATA\\*\\A.ICS", "*/A.ICS"),
      Good("A?\\", "", "C:\\DATA\\A?\\", "A?/"),

      // The 129-byte limit, with the 120-byte prefix of a deep directory.
      Good("ABCDE.ICS", "", deep_full + "ABCDE.ICS", "ABCDE.ICS").In(deep),
      Bad("ABCDEF.ICS").In(deep),
      Good("ABCDEFGH", "", deep_full + "ABCDEFGH", "ABCDEFGH").In(deep),
      Bad("ABCDEFGHI").In(deep),  // the dot put in counts
      Bad("ABCDEFGH.ICSXYZ").In(deep),
      Good("ABCDE.ICSXYZ", "", deep_full + "ABCDE.ICS", "ABCDE.ICSXYZ").In(deep),
      Good("\\A.ICS", "", "C:\\A.ICS", "/A.ICS").In(deep),
      Good("", "", "C:\\" + deeper + "\\", "").In(deeper),
      Bad("A").In(deeper),
      Bad("").In(deeper + "D"),  // a prefix of 130 bytes
      Bad("").In(DeepDirectory(15)),
  };
  // Forbidden bytes, wherever they stand in a component, also where the
  // byte itself would be dropped.
  for (char forbidden : std::string("\"+,:;<=>[]|\x01\x1F") + std::string(1, '\0')) {
    const std::string f(1, forbidden);
    cases.push_back(Bad("AB" + f + ".ICS"));
    cases.push_back(Bad("A.ICSX" + f));
    cases.push_back(Bad("SUB" + f + "\\A.ICS"));
  }
  return cases;
}

TEST(FileNamesTest, MakesFullNames) {
  for (const NameCase& c : NameCases()) {
    FakeHost host;
    if (c.cwd == NO_DIRECTORY) {
      host.clear_current_directory('C');
    } else {
      host.set_current_directory(c.cwd);
    }
    FullName full;
    const NameFault fault = MakeFullName(host, c.judged, c.typed, &full);
    EXPECT_EQ(fault, c.fault) << c.judged;
    if (fault != NameFault::None) continue;
    EXPECT_EQ(full.text, c.text) << c.judged;
    EXPECT_LE(full.text.size(), MAX_FULL_NAME_LENGTH) << c.judged;
    EXPECT_EQ(full.wildcard, c.wildcard) << c.judged;
    EXPECT_EQ(full.host.drive, c.drive) << c.judged;
    EXPECT_EQ(full.host.path, c.path) << c.judged;
  }
}

// Both spellings come from one parse of the command line; a typed name
// that is not the judged one but for case is a fault of the caller.
TEST(FileNamesDeathTest, ATypedSpellingThatIsAnotherNameIsAProgrammingError) {
  FakeHost host;
  FullName full;
  for (std::string_view typed : {"a.icsx", "b.ics"}) {
    EXPECT_DEBUG_DEATH(MakeFullName(host, "A.ICS", typed, &full), "") << typed;
  }
}

TEST(FileNamesTest, MatchesDeviceNames) {
  struct Case {
    const char* name;
    DeviceName device;
  } cases[] = {
      {"KYBD:", DeviceName::Keyboard},
      {"kybd:", DeviceName::Keyboard},
      {"KYBD", DeviceName::None},
      {"SCRN:", DeviceName::Screen},
      {"Cons:", DeviceName::Console},
      {"COM1:9600,N,8,1", DeviceName::Serial1},
      {"com2:", DeviceName::Serial2},
      {"LPT1:", DeviceName::Printer1},
      {"LPT2:", DeviceName::Printer2},
      {"lpt3:x", DeviceName::Printer3},
      {"PIPE:", DeviceName::Pipe},
      {"LPT4:", DeviceName::None},
      {"COM1", DeviceName::None},
      {"CON:", DeviceName::None},
      {"KYBD.ICS", DeviceName::None},
      {"C:\\KYBD:", DeviceName::None},
      {"", DeviceName::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchDeviceName(c.name), c.device) << c.name;
  }
}

TEST(FileNamesTest, DevicesAcceptTheirModes) {
  struct Case {
    DeviceName device;
    bool input;
    bool output;
    bool append;
  } cases[] = {
      {DeviceName::Keyboard, true, false, false},
      {DeviceName::Screen, false, true, false},
      {DeviceName::Console, false, true, false},
      {DeviceName::Serial1, true, true, true},
      {DeviceName::Serial2, true, true, true},
      {DeviceName::Printer1, false, true, false},
      {DeviceName::Printer2, false, true, false},
      {DeviceName::Printer3, false, true, false},
      {DeviceName::Pipe, false, false, false},
      {DeviceName::None, false, false, false},
  };
  for (const Case& c : cases) {
    const int device = static_cast<int>(c.device);
    EXPECT_EQ(DeviceAcceptsMode(c.device, ChannelMode::Input), c.input) << device;
    EXPECT_EQ(DeviceAcceptsMode(c.device, ChannelMode::Output), c.output) << device;
    EXPECT_EQ(DeviceAcceptsMode(c.device, ChannelMode::Append), c.append) << device;
  }
}

}  // namespace
}  // namespace calshift
