#include "tests/support/conversion_model.h"

namespace calshift::model {

std::vector<std::string> PhysicalLines(const std::string& bytes) {
  std::string data = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < data.size()) {
    std::string line;
    while (i < data.size()) {
      char c = data[i++];
      if (c == '\r') {
        if (i < data.size() && data[i] == '\n') ++i;
        break;
      }
      if (c == '\n') {
        line += c;
        while (i < data.size() && data[i] == '\n') line += data[i++];
        if (i < data.size() && data[i] == '\r') line += data[i++];
        continue;
      }
      if (c != '\0') line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

namespace {

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

std::string Trim(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

ModelResult Model(const std::string& input) {
  std::vector<std::string> lines = PhysicalLines(input);
  ModelResult result;
  int line_count = 0, entries = 0, converted = 0, level = 0, dots = 0;
  bool end_date_missing = true;
  std::string last_date, pending;
  auto write = [&](const std::string& line) { result.output += line + "\r\n"; };
  auto process = [&](const std::string& logical) {
    size_t colon = logical.find(':');
    if (colon == std::string::npos) return;
    ++line_count;
    std::string name = logical.substr(0, colon);
    std::string value = Trim(logical.substr(colon + 1));
    std::string lname = Lower(name), lvalue = Lower(value);
    std::string line = name + ":" + value;
    if (lname == "begin" && lvalue == "vcalendar") write(line), ++converted;
    if (lname == "begin" && lvalue == "vevent") {
      end_date_missing = true;
      ++entries, ++converted, ++level;
      write(line);
    }
    if (lname == "end" && lvalue == "vcalendar") ++converted, write(line);
    if (lname == "end" && lvalue == "vevent") {
      if (end_date_missing) write("DTEND:" + last_date);
      end_date_missing = false;
      --level, ++converted;
      write(line);
      ++dots;
    }
    if (lname == "summary") ++converted, write(line);
    if (lname == "dtstart") ++converted, write(line), last_date = value;
    if (lname == "dtend") ++converted, end_date_missing = false, write(line), last_date = value;
  };
  std::string last;
  for (const std::string& line : lines) {
    last = line;
    if (!line.empty() && line[0] == ' ') {
      pending += line;
    } else {
      if (!pending.empty()) process(pending);
      pending = line;
    }
  }
  write(last);
  for (int i = 0; i < dots; ++i) {
    if (i > 0 && i % 80 == 0) result.console += "\r\n";
    result.console += '.';
  }
  result.console += "\r\n " + std::to_string(entries) + " entries with " +
                    std::to_string(line_count) + " lines ( " + std::to_string(converted) +
                    "  converted)\r\n";
  if (level != 0) result.console += "Level error: Entries are not OK!\r\n";
  result.converted = converted;
  return result;
}

}  // namespace calshift::model
