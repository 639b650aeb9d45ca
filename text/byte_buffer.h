// The storage behind a text: a growable run of bytes.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace calshift {

// Unlike a vector of char, a ByteBuffer never initialises its bytes (a
// text writes them itself), and a size within its capacity is set with one
// store that neither moves nor changes any byte: a text joined in place
// costs its copy and nothing more. Growing it keeps its bytes; when there
// is no memory for that, it throws std::bad_alloc and stays as it was.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept
      : bytes_(std::move(other.bytes_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    ByteBuffer(std::move(other)).swap(*this);
    return *this;
  }

  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  void clear() { size_ = 0; }
  // Makes room for `count` bytes in all.
  void reserve(size_t count) {
    if (count > capacity_) Reallocate(count);
  }
  // Sets the size to `count`. Within the capacity no byte moves or
  // changes; growing keeps the first size() bytes, leaves the rest
  // uninitialised, and at least doubles the size, as appending asks.
  void resize(size_t count) {
    if (count > capacity_) Reallocate(count > 2 * size_ ? count : 2 * size_);
    size_ = count;
  }
  void assign(size_t count, char byte) {
    resize(count);
    if (count != 0) std::memset(data(), byte, count);
  }

  void swap(ByteBuffer& other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  friend void swap(ByteBuffer& a, ByteBuffer& b) noexcept { a.swap(b); }

 private:
  void Reallocate(size_t capacity) {
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace calshift
