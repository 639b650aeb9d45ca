// A plain model of the whole conversion: the line rules, the seven
// property rules, the end dates, the counts and the dots, written the
// obvious way with none of the program's machinery. It knows no limits:
// it holds where the program has room (no line near the text space's
// size, counts well below 2^24).
#pragma once

#include <string>
#include <vector>

namespace calshift::model {

// The physical lines of a file's bytes, by the line rules.
std::vector<std::string> PhysicalLines(const std::string& bytes);

struct ModelResult {
  std::string output;   // the output file
  std::string console;  // standard output after the banner
  int converted = 0;    // lines written by the rules
};

ModelResult Model(const std::string& input);

inline const std::string BANNER =
    "CALSHIFT - convert ICS to VCS (only basic data).\r\n"
    "Made by the calshift developers, version 1.0 vom 17. Februar 2008.\r\n"
    "Siehe auch https://calshift.example.org/\r\n";

}  // namespace calshift::model
