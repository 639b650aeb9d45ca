// Writes a deterministic, realistic iCalendar file of about SIZE_BYTES bytes
// to standard output, for timing calshift on inputs of known size.
//
//   generate_calendar [--short] SIZE_BYTES [SEED] > file.ics
//
// The default calendar has the long descriptions, alarms and parameters of
// a club's published calendar: few of its bytes are kept. With --short the
// events hold only short properties (about 35 bytes a line), most of them
// kept, which puts the weight on the per-line cost of a conversion.
//
// Events are written until the output reaches SIZE_BYTES; the event that
// crosses it is completed, then the calendar is closed. The same SIZE_BYTES
// and SEED always give the same bytes, on every platform and library: the
// generator uses its own random numbers and no floating point.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "splitmix64.h"

namespace {

using Random = calshift_bench::SplitMix64;

class Output {
 public:
  ~Output() { Flush(); }
  // One content line, folded at 75 bytes and ended with CR LF.
  void Line(std::string_view line) {
    constexpr size_t FOLD_AT = 75;
    size_t limit = FOLD_AT;
    while (line.size() > limit) {
      size_t cut = limit;
      // Never split a UTF-8 sequence between two physical lines.
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      Raw(line.substr(0, cut));
      Raw("\r\n ");
      line.remove_prefix(cut);
      limit = FOLD_AT - 1;  // the leading blank counts
    }
    Raw(line);
    Raw("\r\n");
  }
  uint64_t written() const { return written_; }

 private:
  void Raw(std::string_view bytes) {
    buffer_.append(bytes);
    written_ += bytes.size();
    if (buffer_.size() >= (1u << 16)) Flush();
  }
  void Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size()) {
      std::perror("generate_calendar: write");
      std::exit(1);
    }
    buffer_.clear();
  }

  std::string buffer_;
  uint64_t written_ = 0;
};

struct DateTime {
  int year, month, day, hour, minute;
};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
  static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : DAYS[month - 1];
}

void AddDays(DateTime& t, int days) {
  t.day += days;
  while (t.day > DaysIn(t.year, t.month)) {
    t.day -= DaysIn(t.year, t.month);
    if (++t.month > 12) {
      t.month = 1;
      ++t.year;
    }
  }
}

void AddMinutes(DateTime& t, int minutes) {
  int total = t.hour * 60 + t.minute + minutes;
  AddDays(t, total / (24 * 60));
  total %= 24 * 60;
  t.hour = total / 60;
  t.minute = total % 60;
}

std::string Date(const DateTime& t) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04d%02d%02d", t.year, t.month, t.day);
  return text;
}

std::string Stamp(const DateTime& t, bool utc) {
  char text[24];
  std::snprintf(text, sizeof(text), "%04d%02d%02dT%02d%02d00%s", t.year, t.month, t.day, t.hour,
                t.minute, utc ? "Z" : "");
  return text;
}

const char* const WORDS[] = {
    "Verein",     "Mitglieder",  "Sitzung",   "Vorstand",    "Protokoll", "Haushalt",
    "Jahr",       "Planung",     "Termin",    "Treffen",     "Gäste",     "Beitrag",
    "Kasse",      "Bericht",     "Anmeldung", "bitte",       "rechtzeitig", "mitbringen",
    "Unterlagen", "Tagesordnung", "wird",     "werden",      "ist",       "sind",
    "der",        "die",         "das",       "und",         "oder",      "mit",
    "für",        "über",        "nach",      "vor",         "im",        "am",
    "neuen",      "nächsten",    "großen",    "kleinen",     "Saal",      "Raum",
    "Straße",     "Übersicht",   "Änderung",  "Abstimmung",  "Wahl",      "Kaffee",
    "Kuchen",     "Grillfest",   "Ausflug",   "Bus",         "Bahnhof",   "Treffpunkt",
    "Uhr",        "pünktlich",   "gemeinsam", "besprechen",  "Ergebnisse", "Vorschläge",
    "Sommerfest", "Weihnachtsfeier", "Jugend", "Senioren",   "Training",  "Spiel",
    "Mannschaft", "Schiedsrichter", "Platz",  "Halle",       "Schlüssel", "abholen",
};

const char* const SUMMARIES[] = {
    "Vorstandssitzung",          "Mitgliederversammlung",   "Training Jugend",
    "Training Senioren",         "Sommerfest",              "Weihnachtsfeier",
    "Kassenprüfung",             "Ausflug nach Potsdam",    "Arbeitseinsatz am Platz",
    "Stammtisch",                "Heimspiel gegen TSV Nord", "Auswärtsspiel",
    "Elternabend",               "Jahreshauptversammlung",  "Redaktionssitzung Vereinsblatt",
    "Grillabend",                "Schiedsrichterlehrgang",  "Hallenturnier",
};

const char* const LOCATIONS[] = {
    "Vereinsheim\\, Hauptstraße 12\\, 10115 Berlin",
    "Sportplatz am Wäldchen",
    "Turnhalle der Grundschule\\, Schulweg 3",
    "Gaststätte Zur Linde\\, Marktplatz 1\\, 14467 Potsdam",
    "Online",
    "Büro des Vorsitzenden",
    "Stadthalle\\, Großer Saal",
};

const char* const RULES[] = {
    "FREQ=WEEKLY;BYDAY=TU",
    "FREQ=WEEKLY;COUNT=10;BYDAY=MO,TH",
    "FREQ=MONTHLY;BYMONTHDAY=15",
    "FREQ=MONTHLY;BYDAY=1FR;UNTIL=20121231T230000Z",
    "FREQ=YEARLY",
    "FREQ=DAILY;COUNT=5",
};

const char* const TRIGGERS[] = {
    "TRIGGER:-PT15M", "TRIGGER:-PT30M", "TRIGGER:-PT1H", "TRIGGER;RELATED=START:-P1D",
    "TRIGGER:-PT10M",
};

// Prose with the escapes a calendar program writes: "\," for commas and
// "\n" for paragraph breaks.
std::string Description(Random& random) {
  std::string text = "DESCRIPTION:";
  int target = random.Percent(85) ? random.Between(200, 1200) : random.Between(1200, 4000);
  size_t start = text.size();
  while (text.size() - start < static_cast<size_t>(target)) {
    int words = random.Between(5, 14);
    for (int i = 0; i < words; ++i) {
      std::string word = random.Pick(WORDS);
      if (i == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
      text += word;
      if (i + 1 < words) text += random.Percent(10) ? "\\, " : " ";
    }
    text += random.Percent(15) ? ".\\n\\n" : ". ";
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void WriteHeader(Output& out) {
  const char* const lines[] = {
      "BEGIN:VCALENDAR",
      "PRODID:-//Example Sportverein//Vereinskalender 2.3//DE",
      "VERSION:2.0",
      "CALSCALE:GREGORIAN",
      "METHOD:PUBLISH",
      "X-WR-CALNAME:Vereinskalender",
      "X-WR-TIMEZONE:Europe/Berlin",
      "BEGIN:VTIMEZONE",
      "TZID:Europe/Berlin",
      "X-LIC-LOCATION:Europe/Berlin",
      "BEGIN:DAYLIGHT",
      "TZOFFSETFROM:+0100",
      "TZOFFSETTO:+0200",
      "TZNAME:CEST",
      "DTSTART:19700329T020000",
      "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
      "END:DAYLIGHT",
      "BEGIN:STANDARD",
      "TZOFFSETFROM:+0200",
      "TZOFFSETTO:+0100",
      "TZNAME:CET",
      "DTSTART:19701025T030000",
      "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
      "END:STANDARD",
      "END:VTIMEZONE",
  };
  for (const char* line : lines) out.Line(line);
}

void WriteEvent(Output& out, Random& random, DateTime& clock, int number) {
  AddMinutes(clock, random.Between(0, 24 * 60));
  // Keeps a long calendar within plausible years.
  if (clock.year > 2030) clock = DateTime{2008, 1, 1, 0, 0};
  DateTime start = clock;
  start.hour = random.Between(7, 21);
  start.minute = random.Between(0, 3) * 15;
  DateTime stamp = start;
  stamp.hour = (start.hour + 13) % 24;

  out.Line("BEGIN:VEVENT");
  out.Line("UID:" + Stamp(stamp, true) + "-" + std::to_string(100000 + number) +
           "@kalender.example.org");
  out.Line("DTSTAMP:" + Stamp(stamp, true));
  if (random.Percent(40)) out.Line("CREATED:" + Stamp(stamp, true));

  int kind = random.Between(1, 10);  // 1-5 local time, 6-8 UTC, 9-10 all day
  bool has_end = random.Percent(85);
  DateTime end = start;
  if (kind >= 9) {
    AddDays(end, random.Between(1, 3));
    out.Line("DTSTART;VALUE=DATE:" + Date(start));
    if (has_end) out.Line("DTEND;VALUE=DATE:" + Date(end));
  } else {
    AddMinutes(end, random.Between(2, 12) * 15);
    const char* prefix = kind <= 5 ? ";TZID=Europe/Berlin:" : ":";
    bool utc = kind > 5;
    out.Line(std::string("DTSTART") + prefix + Stamp(start, utc));
    if (has_end) {
      out.Line(std::string("DTEND") + prefix + Stamp(end, utc));
    } else if (random.Percent(50)) {
      out.Line("DURATION:PT" + std::to_string(random.Between(1, 3)) + "H");
    }
  }
  if (random.Percent(20)) out.Line(std::string("RRULE:") + random.Pick(RULES));

  std::string summary = random.Pick(SUMMARIES);
  if (random.Percent(20)) summary += std::string(" - ") + random.Pick(WORDS);
  out.Line((random.Percent(30) ? "SUMMARY;LANGUAGE=de:" : "SUMMARY:") + summary);
  out.Line(Description(random));
  out.Line(std::string("LOCATION:") + random.Pick(LOCATIONS));
  if (random.Percent(30)) out.Line("CATEGORIES:Verein,Termine");
  out.Line(random.Percent(90) ? "STATUS:CONFIRMED" : "STATUS:TENTATIVE");
  out.Line("SEQUENCE:" + std::to_string(random.Between(0, 3)));
  out.Line(kind >= 9 ? "TRANSP:TRANSPARENT" : "TRANSP:OPAQUE");

  if (random.Percent(25)) {
    out.Line("BEGIN:VALARM");
    out.Line("ACTION:DISPLAY");
    out.Line(random.Pick(TRIGGERS));
    out.Line("DESCRIPTION:Erinnerung: " + summary);
    out.Line("END:VALARM");
  }
  out.Line("END:VEVENT");
}

// An event of short lines only: brackets, summary, start and end, and a
// few dropped properties of the same length.
void WriteShortEvent(Output& out, Random& random, DateTime& clock, int number) {
  AddMinutes(clock, random.Between(30, 24 * 60));
  if (clock.year > 2030) clock = DateTime{2008, 1, 1, 0, 0};
  DateTime start = clock;
  DateTime end = start;
  AddMinutes(end, random.Between(2, 8) * 15);
  bool utc = random.Percent(50);
  out.Line("BEGIN:VEVENT");
  out.Line("UID:" + Stamp(start, true) + "-" + std::to_string(100000 + number) +
           "@kalender.example.org");
  out.Line("DTSTAMP:" + Stamp(start, true));
  std::string summary = std::string("SUMMARY:") + random.Pick(SUMMARIES) + " -";
  for (int words = random.Between(2, 4); words > 0; --words) summary += std::string(" ") + random.Pick(WORDS);
  out.Line(summary);
  out.Line("DTSTART:" + Stamp(start, utc));
  if (random.Percent(85)) out.Line("DTEND:" + Stamp(end, utc));
  out.Line(std::string("LOCATION:") + random.Pick(LOCATIONS));
  std::string note = "DESCRIPTION:";
  for (int words = random.Between(5, 9); words > 0; --words) note += std::string(random.Pick(WORDS)) + " ";
  out.Line(note);
  out.Line(random.Percent(90) ? "STATUS:CONFIRMED" : "STATUS:TENTATIVE");
  out.Line("END:VEVENT");
}

bool ParseCount(const char* text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t size = 0;
  uint64_t seed = 20080217;
  bool short_lines = argc > 1 && std::strcmp(argv[1], "--short") == 0;
  int first = short_lines ? 2 : 1;
  int count = argc - first;
  if (count < 1 || count > 2 || !ParseCount(argv[first], size) ||
      (count == 2 && !ParseCount(argv[first + 1], seed))) {
    std::fprintf(stderr, "usage: %s [--short] SIZE_BYTES [SEED] > file.ics\n", argv[0]);
    return 2;
  }
  Random random(seed);
  Output out;
  WriteHeader(out);
  DateTime clock{2008, 1, 1, 0, 0};
  for (int number = 1; out.written() < size; ++number) {
    if (short_lines) {
      WriteShortEvent(out, random, clock, number);
    } else {
      WriteEvent(out, random, clock, number);
    }
  }
  out.Line("END:VCALENDAR");
  return 0;
}
