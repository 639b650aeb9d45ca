#include "run/run_errors.h"

#include <array>
#include <utility>

namespace calshift {
namespace {

// Code page 850: ä 0x84, ö 0x94, ü 0x81, Ü 0x9A.
constexpr std::array<std::pair<int, std::string_view>, 23> RUN_ERROR_TEXTS = {{
    {5, "Unzul\x84ssiger Funktionsaufruf"},
    {6, "\x9A" "berlauf"},
    {7, "Speicherkapazit\x84t reicht nicht aus"},
    {14, "Platz f\x81r Zeichenkette nicht ausreichend"},
    {16, "Zeichenkettenformel zu umfangreich"},
    {24, "Laufzeitfehler am Ger\x84t"},
    {25, "Ger\x84tefehler"},
    {27, "Papier zu Ende"},
    {52, "Falscher Dateiname oder Dateinummer"},
    {53, "Datei nicht gefunden"},
    {54, "Falscher Dateimodus"},
    {55, "Datei bereits ge\x94" "ffnet"},
    {57, "Ger\x84te-E/A-Fehler"},
    {61, "Diskette/Festplatte voll"},
    {62, "Eingabe nach Dateiende"},
    {64, "Unzul\x84ssiger Dateiname"},
    {67, "Zu viele Dateien"},
    {68, "Ger\x84t nicht verf\x81gbar"},
    {70, "Zugriff nicht gestattet"},
    {71, "Diskette nicht bereit"},
    {72, "Datentr\x84gerfehler"},
    {75, "Pfad-/Datei-Zugriffsfehler"},
    {76, "Pfad nicht gefunden"},
}};

constexpr std::string_view UNPRINTABLE_ERROR_TEXT =
    "Fehler kann nicht ausgegeben werden";

}  // namespace

std::string_view RunErrorText(RunError error) {
  for (const auto& [n, text] : RUN_ERROR_TEXTS) {
    if (n == static_cast<int>(error)) return text;
  }
  return UNPRINTABLE_ERROR_TEXT;
}

}  // namespace calshift
