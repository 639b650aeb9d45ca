// The reading side of a channel open for input: its block, what the block
// holds and where reading stands in it. The channel table makes one for
// each input channel, with the block a read asks the host to fill; only
// LineInput reads or changes it.
#pragma once

#include <cstddef>

#include "run/delivery.h"

namespace calshift {

class ChannelInput {
 public:
  ChannelInput() = default;
  // A block of `size` bytes (throws std::bad_alloc).
  explicit ChannelInput(size_t size) : block_(NewChannelBlock(size)), block_size_(size) {}

 private:
  friend class LineInput;

  ChannelBlock block_;
  size_t block_size_ = 0;
  // block_[position_, count_) is read from the host and not yet delivered.
  size_t count_ = 0;
  size_t position_ = 0;
  // The physical end, or on a disk file a byte 0x1A, has been met; never
  // cleared while the channel is open.
  bool end_reached_ = false;
  // A read of a whole block was refused: from then on the host is asked
  // for small blocks, as a reader of small blocks would have asked.
  bool small_reads_ = false;
};

}  // namespace calshift
