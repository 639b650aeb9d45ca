// A block of memory held back from the start, for the moment the machine
// has none left: the first allocation that fails gives it back and throws
// std::bad_alloc, so that unwinding, the exception itself and the report of
// the shortage find the memory they need.
#pragma once

#include <cstddef>

namespace calshift {

class MemoryReserve {
 public:
  static constexpr size_t RESERVE_BYTES = 64 * 1024;

  // Takes the block and installs the new-handler that gives it back.
  MemoryReserve();
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  // False when not even the block could be had.
  bool held() const;
};

}  // namespace calshift
