#include "selection_bytes.h"

#include <algorithm>
#include <cstring>

namespace quorvel::linux_clipboard {

bool SelectionBytes::Reserve(size_t total) {
  if (total <= capacity_) return true;
  if (total > kLargest) return false;
  void* grown = realloc(data_.get(), total);
  if (grown == nullptr) return false;
  data_.release();
  data_.reset(static_cast<char*>(grown));
  capacity_ = total;
  return true;
}

bool SelectionBytes::Append(const void* bytes, size_t length) {
  if (length == 0) return true;
  if (length > kLargest - size_) return false;
  const size_t needed = size_ + length;
  // Doubling keeps a long transfer's copies few; the cap bounds the last step.
  if (needed > capacity_ && !Reserve(std::max(needed, std::min(kLargest, capacity_ * 2)))) {
    // Less room may still be had than double.
    if (!Reserve(needed)) return false;
  }
  std::memcpy(data_.get() + size_, bytes, length);
  size_ += length;
  return true;
}

std::unique_ptr<char, SelectionBytes::FreeDeleter> SelectionBytes::Release() {
  // The room grown for and not filled goes back (a large block shrinks in
  // place); a block that cannot shrink is handed over as it is.
  if (size_ == 0) {
    data_.reset();
  } else if (size_ < capacity_) {
    if (void* shrunk = realloc(data_.get(), size_)) {
      data_.release();
      data_.reset(static_cast<char*>(shrunk));
    }
  }
  size_ = 0;
  capacity_ = 0;
  return std::move(data_);
}

}  // namespace quorvel::linux_clipboard
