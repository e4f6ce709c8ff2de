// A clipboard read's bytes: grown as they arrive, and handed over whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "selection_bytes.h"

namespace quorvel::linux_clipboard {
namespace {

TEST(SelectionBytesTest, ReleaseHandsOverTheBytesAndLeavesItEmpty) {
  SelectionBytes bytes;
  const std::string first(1000, 'a');
  const std::string second = "the rest";
  ASSERT_TRUE(bytes.Append(first.data(), first.size()));
  ASSERT_TRUE(bytes.Append(second.data(), second.size()));
  const size_t length = bytes.size();

  auto released = bytes.Release();
  ASSERT_NE(released, nullptr);
  EXPECT_EQ(std::string(released.get(), length), first + second);
  EXPECT_EQ(bytes.size(), 0u);
  EXPECT_EQ(bytes.data(), nullptr);

  // What is appended afterwards starts anew, in a block of its own.
  ASSERT_TRUE(bytes.Append("x", 1));
  EXPECT_NE(bytes.data(), released.get());
  EXPECT_EQ(std::string(bytes.data(), bytes.size()), "x");
}

TEST(SelectionBytesTest, ReleaseOfNothingIsNull) {
  SelectionBytes bytes;
  EXPECT_EQ(bytes.Release(), nullptr);
  // Room without bytes is nothing to hand over either (and is freed).
  ASSERT_TRUE(bytes.Reserve(64));
  EXPECT_EQ(bytes.Release(), nullptr);
  EXPECT_EQ(bytes.data(), nullptr);
}

}  // namespace
}  // namespace quorvel::linux_clipboard
