// The bytes of one clipboard read, grown as they arrive up to a cap. Every
// allocation is checked, so a read too large for the memory at hand fails
// as a read, never as an abort of the host.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace quorvel::linux_clipboard {

class SelectionBytes {
 public:
  // The most bytes one read takes; a larger transfer fails.
  static constexpr size_t kLargest = size_t{1} << 30;

  SelectionBytes() = default;

  // Adds `length` bytes; false when the total would pass the cap or the
  // memory for it could not be had (the bytes so far stay as they were).
  bool Append(const void* bytes, size_t length);
  // Room for `total` bytes now, within the cap; false as for Append.
  bool Reserve(size_t total);

  struct FreeDeleter {
    void operator()(char* pointer) const { free(pointer); }
  };

  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }

  // Hands the bytes over: a block from malloc holding size() bytes and no
  // more room than it could give back (null when empty). Leaves this empty.
  std::unique_ptr<char, FreeDeleter> Release();

 private:
  std::unique_ptr<char, FreeDeleter> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace quorvel::linux_clipboard
