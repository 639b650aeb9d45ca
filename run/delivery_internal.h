// What tests of Delivery, and of the types that ask it, see of its
// insides, and callers must not.
#pragma once

#include <cstddef>

#include "run/delivery.h"

namespace calshift {

struct DeliveryInternal {
  static void SetConsoleCursor(Delivery& delivery, const ConsoleCursor& cursor) {
    delivery.cursor_ = cursor;
  }
  // Console bytes not yet delivered.
  static size_t HeldBytes(const Delivery& delivery) { return delivery.held_.size(); }
  // Output bytes of a stage not yet handed to the host.
  static size_t WaitingBytes(const OutputStage& stage) { return stage.write_count_; }
};

}  // namespace calshift
