// The simulated machine's objects: counting, pools, and the Foundation messages.
#include <gtest/gtest.h>

#include <macsim/ApplicationServices.h>
#include <macsim/Foundation.h>

#include <cstring>

#include "macsim_control/accessibility_trust.h"
#include "macsim_control/machine.h"

namespace {

// Creates objects through the simulated Foundation and Core Foundation calls and checks what they
// return and how many stay alive. The pool tests take LiveObjectCount() first and compare against
// that baseline, so objects left by earlier code in the process do not disturb them. The trust
// test asserts absolute prompt counts instead, so it has to call Reset() before anything else.
TEST(MacsimObjects, PoolsReleaseWhatWasAutoreleasedIntoThem) {
  const long before = macsim::control::LiveObjectCount();
  void* outer = objc_autoreleasePoolPush();
  NSString_stringWithUTF8String("outer");
  void* inner = objc_autoreleasePoolPush();
  // Autoreleased objects join the innermost pool, so this one belongs to inner and the string to
  // outer. The count goes before + 2, then + 1, then back to before as the pools are popped in
  // reverse order.
  NSData_dataWithBytes_length("abc", 3);
  EXPECT_EQ(macsim::control::LiveObjectCount(), before + 2);
  objc_autoreleasePoolPop(inner);
  EXPECT_EQ(macsim::control::LiveObjectCount(), before + 1);
  objc_autoreleasePoolPop(outer);
  EXPECT_EQ(macsim::control::LiveObjectCount(), before);
}

TEST(MacsimObjects, RetainedObjectsOutliveTheirPool) {
  const long before = macsim::control::LiveObjectCount();
  void* pool = objc_autoreleasePoolPush();
  // The retain adds a reference beside the one the pool will drop, so one remains after the pop
  // and must be released by hand below.
  id kept = NSObject_retain(NSString_stringWithUTF8String("kept"));
  objc_autoreleasePoolPop(pool);
  EXPECT_EQ(macsim::control::LiveObjectCount(), before + 1);
  EXPECT_STREQ(NSString_UTF8String(static_cast<const NSString*>(kept)), "kept");
  NSObject_release(kept);
  EXPECT_EQ(macsim::control::LiveObjectCount(), before);
}

TEST(MacsimObjects, StringsAndDataBehaveAsFoundationSays) {
  void* pool = objc_autoreleasePoolPush();
  EXPECT_EQ(NSString_stringWithUTF8String("\xC3"), nullptr);  // not UTF-8
  // Length counts UTF-16 units, not bytes: "a" gives 1 and the four-byte character gives 2.
  EXPECT_EQ(NSString_length(NSString_stringWithUTF8String("a\xF0\x9F\x98\x80")), 3u);  // a surrogate pair
  EXPECT_EQ(NSString_UTF8String(nullptr), nullptr);

  char bytes[] = {1, 2, 3};
  NSData* data = NSData_dataWithBytes_length(bytes, sizeof(bytes));
  // Changing the source tells a copy from a borrowed pointer, which would read back 9.
  bytes[0] = 9;
  ASSERT_EQ(NSData_length(data), 3u);
  EXPECT_EQ(static_cast<const char*>(NSData_bytes(data))[0], 1);  // a copy
  EXPECT_EQ(NSData_length(nullptr), 0u);
  EXPECT_EQ(NSData_bytes(nullptr), nullptr);
  objc_autoreleasePoolPop(pool);
}

TEST(MacsimObjects, CStringConversionNeedsRoomForTheTerminator) {
  CFStringRef string = CFStringCreateWithCString(nullptr, "caf\xC3\xA9", kCFStringEncodingUTF8);
  ASSERT_NE(string, nullptr);
  EXPECT_EQ(CFStringGetLength(string), 4);
  char buffer[8];
  // The é takes two bytes in UTF-8, so the text is 5 bytes although its length is 4. With the
  // terminator it needs 6, one more than this call offers.
  EXPECT_FALSE(CFStringGetCString(string, buffer, 5, kCFStringEncodingUTF8));
  EXPECT_TRUE(CFStringGetCString(string, buffer, 6, kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer, "caf\xC3\xA9");
  CFRelease(string);
}

TEST(MacsimTrust, ThePromptIsCountedOnlyWhenAskedForWhileUntrusted) {
  macsim::control::Reset();
  const void* keys[] = {kAXTrustedCheckOptionPrompt};
  const void* values[] = {kCFBooleanTrue};
  CFDictionaryRef prompt = CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks);
  EXPECT_FALSE(AXIsProcessTrustedWithOptions(nullptr));
  EXPECT_EQ(macsim::control::AccessibilityPromptCount(), 0);
  EXPECT_FALSE(AXIsProcessTrustedWithOptions(prompt));
  EXPECT_EQ(macsim::control::AccessibilityPromptCount(), 1);
  macsim::control::SetAccessibilityTrusted(true);
  EXPECT_TRUE(AXIsProcessTrusted());
  // The same options that raised the prompt above leave the count at 1 once the process is
  // trusted.
  EXPECT_TRUE(AXIsProcessTrustedWithOptions(prompt));
  EXPECT_EQ(macsim::control::AccessibilityPromptCount(), 1);
  CFRelease(prompt);
}

}  // namespace
