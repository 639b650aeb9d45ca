// A step of the program: the call site that a report's location part
// names.
#pragma once

#include <cassert>
#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace calshift {

// Where in the program a step is: its call site's file and line, in one
// word, so that recording a step before each one is a single store. Where
// the compiler keeps a record of each call site (std::source_location),
// the word is the address of that record, a constant; elsewhere it packs
// the file's address and the line.
class ProgramStep {
 public:
#if defined(__cpp_lib_source_location)
  ProgramStep() = default;
  // The step at the caller's call site.
  static ProgramStep Here(std::source_location site = std::source_location::current()) {
    return ProgramStep(site);
  }

  const char* file() const { return site_.file_name(); }
  unsigned line() const { return site_.line(); }

 private:
  explicit ProgramStep(std::source_location site) : site_(site) {}

  std::source_location site_;
#else
  ProgramStep() : ProgramStep("", 0) {}
  // The step at the caller's call site. REQUIRES: a line below 65536.
  static ProgramStep Here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return ProgramStep(file, line);
  }

  const char* file() const { return reinterpret_cast<const char*>(word_ >> LINE_BITS); }
  unsigned line() const { return static_cast<unsigned>(word_ & ((uintptr_t{1} << LINE_BITS) - 1)); }

 private:
  ProgramStep(const char* file, unsigned line)
      : word_(reinterpret_cast<uintptr_t>(file) << LINE_BITS | line) {
    assert(this->file() == file && this->line() == line);
  }

  // User-space addresses leave the top 16 bits of a word free.
  static constexpr int LINE_BITS = 16;
  static_assert(sizeof(uintptr_t) == 8, "a step packs an address and a line into 64 bits");

  uintptr_t word_;
#endif
};

}  // namespace calshift
