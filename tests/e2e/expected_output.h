// What the program prints, built the way a user reads it: the banner and
// the usage, the stop notice, run-time reports, the two stop messages and
// the summary.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// A line and its CR LF.
std::string Line(const std::string& text);
// Lines joined with CR LF after each.
std::string CrLf(const std::vector<std::string>& lines);

// The three banner lines as the program prints them, CR LF each.
std::string Banner();
// The four lines an empty command line prints after the banner.
std::string Usage();

// Replaces the nine address bytes after each " an Adresse " with
// "XXXX:XXXX", failing the current test when they are not of the form
// four hex digits, colon, four hex digits.
std::string MaskAddresses(const std::string& out);
// The location part of a report with a masked address.
std::string Location();

// Run-time error texts (code page 850), after their numbers.
inline const std::string OUT_OF_STRING_SPACE = "Platz f\x81r Zeichenkette nicht ausreichend";  // 14
inline const std::string FILE_NOT_FOUND = "Datei nicht gefunden";                              // 53
inline const std::string BAD_FILE_MODE = "Falscher Dateimodus";                                // 54
inline const std::string FILE_ALREADY_OPEN = "Datei bereits ge\x94" "ffnet";                   // 55
inline const std::string DISK_FULL = "Diskette/Festplatte voll";                               // 61
inline const std::string BAD_FILE_NAME = "Unzul\x84ssiger Dateiname";                          // 64
inline const std::string DEVICE_UNAVAILABLE = "Ger\x84t nicht verf\x81gbar";                   // 68
inline const std::string PATH_FILE_ACCESS = "Pfad-/Datei-Zugriffsfehler";                      // 75
inline const std::string PATH_NOT_FOUND = "Pfad nicht gefunden";                               // 76

// Two line ends, the STOP line with its (masked) location, a line end.
inline std::string StopNotice() { return "\r\n\r\nSTOP" + Location() + "\r\n"; }

// A run-time report: a line end, the text with its location, a line end.
inline std::string RunError(const std::string& text) { return "\r\n" + text + Location() + "\r\n"; }

// The message for a missing or empty input, then the stop notice.
inline std::string InputMissing(const std::string& name) {
  return Line("The input file " + name + " doesn\xEFt exist or is empty. STOP.") + StopNotice();
}

// The message for an output that exists with content, then the stop notice.
inline std::string OutputExists(const std::string& name) {
  return Line("The output file " + name + " exists. Please erase it before running calshift!") +
         StopNotice();
}

// The summary line for small counts, with its line end.
inline std::string Summary(int entries, int lines, int converted) {
  return " " + std::to_string(entries) + " entries with " + std::to_string(lines) + " lines ( " +
         std::to_string(converted) + "  converted)\r\n";
}

inline const std::string LEVEL_WARNING = "Level error: Entries are not OK!\r\n";

}  // namespace e2e
