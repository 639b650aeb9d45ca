#include "frontend/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace calshift {
namespace {

void* reserve_block = nullptr;

[[noreturn]] void GiveBackReserve() {
  std::free(reserve_block);
  reserve_block = nullptr;
  // A later shortage finds no reserve: operator new throws at once.
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

MemoryReserve::MemoryReserve() {
  reserve_block = std::malloc(RESERVE_BYTES);
  if (reserve_block != nullptr) std::set_new_handler(GiveBackReserve);
}

MemoryReserve::~MemoryReserve() {
  std::set_new_handler(nullptr);
  std::free(reserve_block);
  reserve_block = nullptr;
}

bool MemoryReserve::held() const { return reserve_block != nullptr; }

}  // namespace calshift
