#include "files/file_names.h"

#include <array>
#include <cassert>
#include <string>
#include <utility>

#include "text/ascii.h"

namespace calshift {
namespace {

constexpr char BACKSLASH = '\\';
constexpr char SLASH = '/';
constexpr char DOT = '.';
constexpr char COLON = ':';

// The name part of a component keeps this many bytes; a ninth one moves
// into the extension behind a dot of our own, and that extension keeps
// one byte more so that it still holds three bytes after the moved one.
constexpr size_t MOVED_EXTENSION_LENGTH = EXTENSION_LENGTH + 1;

inline bool IsSeparator(char c) { return c == BACKSLASH || c == SLASH; }

bool IsForbidden(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20) return true;
  switch (c) {
    case '"': case '+': case ',': case ':': case ';': case '<':
    case '=': case '>': case '[': case ']': case '|':
      return true;
    default:
      return false;
  }
}

inline bool IsWildcard(char c) { return c == '*' || c == '?'; }

struct DeviceEntry {
  std::string_view name;
  DeviceName device;
  bool input;
  bool output;
  bool append;
};

constexpr std::array<DeviceEntry, 9> DEVICES = {{
    {"KYBD", DeviceName::Keyboard, true, false, false},
    {"SCRN", DeviceName::Screen, false, true, false},
    {"CONS", DeviceName::Console, false, true, false},
    {"COM1", DeviceName::Serial1, true, true, true},
    {"COM2", DeviceName::Serial2, true, true, true},
    {"LPT1", DeviceName::Printer1, false, true, false},
    {"LPT2", DeviceName::Printer2, false, true, false},
    {"LPT3", DeviceName::Printer3, false, true, false},
    {"PIPE", DeviceName::Pipe, false, false, false},
}};

// Shapes the full name byte by byte, as the bytes of the name arrive, so
// that the length limit is met at the very byte that breaks it.
class FullNameBuilder {
 public:
  explicit FullNameBuilder(std::string prefix) : text_(std::move(prefix)) {}

  bool Add(char c);
  bool Finish() { return EndComponent(); }

  std::string& text() { return text_; }
  bool wildcard() const { return wildcard_; }

 private:
  enum class State { Start, OneDot, TwoDots, NamePart, Extension };

  bool Append(char c) {
    if (text_.size() >= MAX_FULL_NAME_LENGTH) return false;
    text_.push_back(c);
    return true;
  }
  // Closes the component; false when it was ".." at the root.
  bool EndComponent();

  std::string text_;
  State state_ = State::Start;
  size_t kept_ = 0;   // bytes kept in the current name part or extension
  size_t limit_ = 0;  // bytes the current extension may keep
  bool wildcard_ = false;
};

bool FullNameBuilder::Add(char c) {
  if (IsSeparator(c)) {
    // The separator after a dot component is dropped with the dots, so
    // that ".\a" and "a" give the same name.
    const bool dots = state_ == State::OneDot || state_ == State::TwoDots;
    if (!EndComponent()) return false;
    wildcard_ = false;
    return dots || Append(c);
  }
  if (IsForbidden(c)) return false;
  if (IsWildcard(c)) wildcard_ = true;
  const char upper = ToUpperAscii(c);
  switch (state_) {
    case State::Start:
      state_ = (c == DOT) ? State::OneDot : State::NamePart;
      kept_ = 1;
      return Append(upper);
    case State::OneDot:
      if (c != DOT) return false;
      state_ = State::TwoDots;
      return Append(c);
    case State::TwoDots:
      return false;
    case State::NamePart:
      if (c == DOT) {
        state_ = State::Extension;
        kept_ = 0;
        limit_ = EXTENSION_LENGTH;
        return Append(c);
      }
      if (kept_ < NAME_PART_LENGTH) {
        ++kept_;
        return Append(upper);
      }
      state_ = State::Extension;
      kept_ = 1;
      limit_ = MOVED_EXTENSION_LENGTH;
      return Append(DOT) && Append(upper);
    case State::Extension:
      if (c == DOT) return false;
      if (kept_ >= limit_) return true;  // dropped
      ++kept_;
      return Append(upper);
  }
  return false;
}

bool FullNameBuilder::EndComponent() {
  const State state = state_;
  state_ = State::Start;
  if (state == State::OneDot) {
    text_.pop_back();
  } else if (state == State::TwoDots) {
    text_.resize(text_.size() - 2);
    // "X:" and the first separator are the root; nothing above it.
    if (text_.size() <= 3) return false;
    text_.pop_back();
    while (!IsSeparator(text_.back())) text_.pop_back();
  }
  return true;
}

}  // namespace

DeviceName MatchDeviceName(std::string_view name) {
  if (name.size() < 5 || name[4] != COLON) return DeviceName::None;
  for (const DeviceEntry& entry : DEVICES) {
    bool same = true;
    for (size_t i = 0; i < 4; ++i) same = same && ToUpperAscii(name[i]) == entry.name[i];
    if (same) return entry.device;
  }
  return DeviceName::None;
}

bool DeviceAcceptsMode(DeviceName device, ChannelMode mode) {
  for (const DeviceEntry& entry : DEVICES) {
    if (entry.device != device) continue;
    switch (mode) {
      case ChannelMode::Input: return entry.input;
      case ChannelMode::Output: return entry.output;
      case ChannelMode::Append: return entry.append;
    }
  }
  return false;
}

NameFault MakeFullName(FileHost& host, std::string_view judged, std::string_view typed,
                       FullName* full_name) {
  const bool has_drive = judged.size() >= 2 && judged[1] == COLON;
  const char drive = ToUpperAscii(has_drive ? judged[0] : host.CurrentDrive());
  std::string_view rest = judged.substr(has_drive ? 2 : 0);

  std::string prefix{drive, COLON};
  if (rest.empty() || !IsSeparator(rest.front())) {
    std::string directory;
    if (host.CurrentDirectory(drive, &directory) != HostAnswer::Ok) {
      return NameFault::NoSuchDrive;
    }
    prefix.push_back(BACKSLASH);
    prefix += directory;
    if (prefix.back() != BACKSLASH) prefix.push_back(BACKSLASH);
    // A host's working directory may be deeper than any name allows.
    if (prefix.size() > MAX_FULL_NAME_LENGTH) return NameFault::BadName;
  }

  FullNameBuilder builder(std::move(prefix));
  for (char c : rest) {
    if (!builder.Add(c)) return NameFault::BadName;
  }
  if (!builder.Finish()) return NameFault::BadName;

  // Both spellings come from one command-line parse, so they differ at
  // most in the case of letters; a name with no typed spelling is used as
  // it stands.
  assert(typed.empty() || EqualIgnoringAsciiCase(judged, typed));
  std::string_view spelled = typed.empty() ? judged : typed;
  HostName host_name;
  host_name.drive = drive;
  host_name.path.assign(spelled.substr(has_drive ? 2 : 0));
  for (char& c : host_name.path) {
    if (c == BACKSLASH) c = SLASH;
  }

  full_name->text = std::move(builder.text());
  full_name->wildcard = builder.wildcard();
  full_name->host = std::move(host_name);
  return NameFault::None;
}

}  // namespace calshift
