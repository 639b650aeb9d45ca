// A calendar of many events, each with a summary of its own, for the runs
// that must last long enough to be interrupted or starved.
#pragma once

#include <string>

namespace e2e {

inline std::string NumberedCalendar(int events) {
  std::string text = "BEGIN:VCALENDAR\r\n";
  for (int i = 0; i < events; ++i) {
    text += "BEGIN:VEVENT\r\nSUMMARY:Event " + std::to_string(i) +
            "\r\nDTSTART:20080217T100000Z\r\nEND:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

}  // namespace e2e
