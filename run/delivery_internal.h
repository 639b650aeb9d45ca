// What tests of Delivery, and of the types that ask it, see of its
// insides, and callers must not.
#pragma once

#include "run/delivery.h"

namespace calshift {

struct DeliveryInternal {
  static void SetConsoleCursor(Delivery& delivery, const ConsoleCursor& cursor) {
    delivery.cursor_ = cursor;
  }
};

}  // namespace calshift
