/*
 * Builds the console texts that the tests compare with real output byte for byte. The fixed texts
 * are put together from Line(), which adds the CR LF. Addresses differ from the expected text, so
 * MaskAddresses() rewrites the real output into the form that Location() already has.
 */
#include "tests/e2e/expected_output.h"

#include <gtest/gtest.h>

namespace e2e {

std::string Line(const std::string& text) { return text + "\r\n"; }

// An empty list gives an empty string, while a list holding one empty string gives a single CR LF.
std::string CrLf(const std::vector<std::string>& lines) {
  std::string joined;
  for (const auto& line : lines) joined += line + "\r\n";
  return joined;
}

std::string Banner() {
  return Line("CALSHIFT - convert ICS to VCS (only basic data).") +
         Line("Made by the calshift developers, version 1.0 vom 17. Februar 2008.") +
         Line("Siehe auch https://calshift.example.org/");
}

std::string Usage() {
  return Line("CALSHIFT inputfile [outputfile]") +
         Line("If no outputfile is given, output file name is CALSHIFT.VCS") +
         Line("If outputfile exist, program is stopping (also if CALSHIFT.VCS).") +
         Line("Example: CALSHIFFT fileinput.ics fileoutput.vcs");
}

std::string MaskAddresses(const std::string& out) {
  static const std::string ADDRESS_WORDS = " an Adresse ";
  auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  std::string masked = out;
  // The replacement is as long as the address, so positions stay valid and the search can resume
  // right after the words.
  for (size_t at = masked.find(ADDRESS_WORDS); at != std::string::npos;
       at = masked.find(ADDRESS_WORDS, at + ADDRESS_WORDS.size())) {
    size_t address = at + ADDRESS_WORDS.size();
    // The length is tested first, so a cut-off address is never indexed past its end.
    bool well_formed = address + 9 <= masked.size() && masked[address + 4] == ':';
    for (size_t i = 0; well_formed && i < 9; ++i) {
      well_formed = i == 4 || is_hex(masked[address + i]);
    }
    // A malformed address is recorded as a failure and left unmasked.
    EXPECT_TRUE(well_formed) << "malformed address in: " << out;
    if (well_formed) masked.replace(address, 9, "XXXX:XXXX");
  }
  return masked;
}

std::string Location() {
  return " in Zeile Keine Zeilennummer in Modul CALSHIFT an Adresse XXXX:XXXX";
}

}  // namespace e2e
