// The simulated general pasteboard: what its messages do, who owns what they
// hand out, and that it holds up under several threads at once.
#include <gtest/gtest.h>

#include <macsim/Foundation.h>
#include <macsim/NSPasteboard.h>
#include <macsim/dispatch.h>

#include <string>
#include <thread>
#include <vector>

#include "macsim_control/clock.h"
#include "macsim_control/machine.h"
#include "macsim_control/pasteboard.h"

namespace {

// Drives the simulated general pasteboard through declare, store and read calls, while the
// macsim::control functions play the other application, refuse types or expose the stored
// contents. A store depends on an earlier declaration: declaring replaces the type list, raises
// the change count and takes ownership, which a later change by another application ends. The
// fixture resets the machine and opens an autorelease pool around each of its tests, and its
// helpers convert between C++ string lists and arrays. The log test at the end stands outside the
// fixture and does its own reset and pool handling.
class MacsimPasteboard : public ::testing::Test {
 protected:
  void SetUp() override {
    macsim::control::Reset();
    pool_ = objc_autoreleasePoolPush();
  }
  void TearDown() override { objc_autoreleasePoolPop(pool_); }

  static NSArray* Types(std::initializer_list<const char*> names) {
    // The array starts with a reference owned here, and the autorelease below hands it to the
    // current pool. Callers need not release it, but must not use it after that pool is popped.
    NSMutableArray* array = NSMutableArray_alloc_initWithCapacity(names.size());
    for (const char* name : names) NSMutableArray_addObject(array, NSString_stringWithUTF8String(name));
    NSObject_autorelease(array);
    return array;
  }

  static std::vector<std::string> Names(NSArray* array) {
    std::vector<std::string> names;
    for (NSUInteger i = 0; i < NSArray_count(array); ++i) {
      // Each name is copied into a std::string, so the result stays valid after the array and its
      // strings are gone.
      names.push_back(NSString_UTF8String(static_cast<const NSString*>(NSArray_objectAtIndex(array, i))));
    }
    return names;
  }

  NSPasteboard* pasteboard_ = NSPasteboard_generalPasteboard();
  void* pool_ = nullptr;
};

TEST_F(MacsimPasteboard, DeclaringReplacesTheTypesOnceEachAndMovesTheCount) {
  EXPECT_EQ(NSPasteboard_changeCount(pasteboard_), 0);
  // The second "b" is dropped and the first keeps its place, giving b, a. The return value is the
  // new change count.
  EXPECT_EQ(NSPasteboard_declareTypes_owner(pasteboard_, Types({"b", "a", "b"}), nullptr), 1);
  EXPECT_EQ(Names(NSPasteboard_types(pasteboard_)), (std::vector<std::string>{"b", "a"}));
  // An empty declaration is still a declaration: it clears the list and moves the count from 1 to
  // 2.
  EXPECT_EQ(NSPasteboard_declareTypes_owner(pasteboard_, Types({}), nullptr), 2);
  EXPECT_EQ(NSArray_count(NSPasteboard_types(pasteboard_)), 0u);
  EXPECT_EQ(NSPasteboard_changeCount(pasteboard_), 2);
}

TEST_F(MacsimPasteboard, OnlyTheOwnerStoresData) {
  NSData* data = NSData_dataWithBytes_length("abc", 3);
  NSString* a = NSString_stringWithUTF8String("a");
  // Never declared by this process: it does not own the pasteboard.
  macsim::control::SetPasteboardContents({{"a", std::nullopt}});
  // The type "a" is on the pasteboard here, so the refusal comes from missing ownership and not
  // from an unknown type.
  EXPECT_FALSE(NSPasteboard_setData_forType(pasteboard_, data, a));
  // Declared: owned until another application declares.
  NSPasteboard_declareTypes_owner(pasteboard_, Types({"a"}), nullptr);
  EXPECT_TRUE(NSPasteboard_setData_forType(pasteboard_, data, a));
  macsim::control::SetPasteboardContents({{"a", std::vector<uint8_t>{'x'}}});
  // Still listed, but now owned by the other application. The length of 1 below shows that its
  // single byte was not overwritten by our three.
  EXPECT_FALSE(NSPasteboard_setData_forType(pasteboard_, data, a));
  EXPECT_EQ(NSData_length(NSPasteboard_dataForType(pasteboard_, a)), 1u);  // theirs stands
}

TEST_F(MacsimPasteboard, AnotherApplicationCanTakeOverInTheMiddleOfAWrite) {
  // With 1 as the second value, the declaration and one store go through before the other
  // application steps in. The store for "a" therefore succeeds and the one for "b" fails.
  macsim::control::TakePasteboardOwnershipDuringNextWrite({{{"theirs", std::vector<uint8_t>{'t'}}}, 1});
  NSData* data = NSData_dataWithBytes_length("abc", 3);
  EXPECT_EQ(NSPasteboard_declareTypes_owner(pasteboard_, Types({"a", "b"}), nullptr), 1);
  EXPECT_TRUE(NSPasteboard_setData_forType(pasteboard_, data, NSString_stringWithUTF8String("a")));
  EXPECT_FALSE(NSPasteboard_setData_forType(pasteboard_, data, NSString_stringWithUTF8String("b")));
  // One step for our declaration and one for the takeover. Comparing this with the 1 that the
  // declaration returned is how a writer can notice that it lost the pasteboard.
  EXPECT_EQ(NSPasteboard_changeCount(pasteboard_), 2);
  EXPECT_EQ(Names(NSPasteboard_types(pasteboard_)), (std::vector<std::string>{"theirs"}));
  // Once only: the next write owns the pasteboard throughout.
  NSPasteboard_declareTypes_owner(pasteboard_, Types({"a"}), nullptr);
  EXPECT_TRUE(NSPasteboard_setData_forType(pasteboard_, data, NSString_stringWithUTF8String("a")));
}

TEST_F(MacsimPasteboard, TheTypeListCarriesLegacyAliasesUnlessTurnedOff) {
  // The list covers three cases: a type whose legacy alias must be added, one without an alias,
  // and one whose alias is declared too and must not appear twice.
  NSPasteboard_declareTypes_owner(
      pasteboard_, Types({"public.utf8-plain-text", "com.example.own", "public.html", "Apple HTML pasteboard type"}),
      nullptr);
  EXPECT_EQ(Names(NSPasteboard_types(pasteboard_)),
            (std::vector<std::string>{"public.utf8-plain-text", "NSStringPboardType", "com.example.own", "public.html",
                                      "Apple HTML pasteboard type"}));
  NSData* data = NSData_dataWithBytes_length("abc", 3);
  ASSERT_TRUE(NSPasteboard_setData_forType(pasteboard_, data, NSString_stringWithUTF8String("public.utf8-plain-text")));
  // The alias has no data of its own: reading it yields the very object stored under the modern
  // name.
  EXPECT_EQ(NSPasteboard_dataForType(pasteboard_, NSString_stringWithUTF8String("NSStringPboardType")), data);

  // The switch acts on contents already declared, with no new declaration: the added alias leaves
  // the list and can no longer be read. "Apple HTML pasteboard type" stays because it was declared
  // explicitly.
  macsim::control::SetPasteboardAliases(false);
  EXPECT_EQ(Names(NSPasteboard_types(pasteboard_)),
            (std::vector<std::string>{"public.utf8-plain-text", "com.example.own", "public.html",
                                      "Apple HTML pasteboard type"}));
  EXPECT_EQ(NSPasteboard_dataForType(pasteboard_, NSString_stringWithUTF8String("NSStringPboardType")), nullptr);
}

TEST_F(MacsimPasteboard, DataIsKeptAsGivenForDeclaredTypesOnly) {
  NSPasteboard_declareTypes_owner(pasteboard_, Types({"a", "refused"}), nullptr);
  // The refusal applies to storing. The type stays declared, so it still shows up in the contents
  // below, without data.
  macsim::control::SetPasteboardRefusesType("refused", true);
  NSData* data = NSData_dataWithBytes_length("abc", 3);

  EXPECT_TRUE(NSPasteboard_setData_forType(pasteboard_, data, NSString_stringWithUTF8String("a")));
  EXPECT_FALSE(NSPasteboard_setData_forType(pasteboard_, data, NSString_stringWithUTF8String("undeclared")));
  EXPECT_FALSE(NSPasteboard_setData_forType(pasteboard_, data, NSString_stringWithUTF8String("refused")));
  // Null data is rejected even for a declared type, and the data stored for "a" two steps earlier
  // survives the attempt.
  EXPECT_FALSE(NSPasteboard_setData_forType(pasteboard_, nullptr, NSString_stringWithUTF8String("a")));
  EXPECT_EQ(NSPasteboard_changeCount(pasteboard_), 1);  // data never moves the count

  // Immutable data is kept, not copied.
  EXPECT_EQ(NSPasteboard_dataForType(pasteboard_, NSString_stringWithUTF8String("a")), data);
  // The 3 bytes were copied when the data object was created from "abc". A further copy on storing
  // or reading would push the total to 6 or more.
  EXPECT_EQ(macsim::control::BytesCopiedIntoData(), 3u);
  EXPECT_EQ(NSPasteboard_dataForType(pasteboard_, NSString_stringWithUTF8String("refused")), nullptr);
  EXPECT_EQ(NSPasteboard_dataForType(pasteboard_, NSString_stringWithUTF8String("undeclared")), nullptr);

  const std::vector<macsim::control::PasteboardEntry> contents = macsim::control::PasteboardContents();
  // Both declared types are present in declaration order, while the rejected "undeclared" left no
  // entry.
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents[0].data, (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_FALSE(contents[1].data.has_value());
}

TEST_F(MacsimPasteboard, WhatItHandsOutIsAutoreleasedAndWhatItKeepsGoesWithTheContents) {
  const long before = macsim::control::LiveObjectCount();
  // A nested pool catches every temporary of this block, so after its pop only what the pasteboard
  // itself retains can still be alive.
  void* pool = objc_autoreleasePoolPush();
  NSPasteboard_declareTypes_owner(pasteboard_, Types({"a"}), nullptr);
  NSPasteboard_setData_forType(pasteboard_, NSData_dataWithBytes_length("x", 1), NSString_stringWithUTF8String("a"));
  NSPasteboard_types(pasteboard_);
  NSPasteboard_dataForType(pasteboard_, NSString_stringWithUTF8String("a"));
  objc_autoreleasePoolPop(pool);
  EXPECT_EQ(macsim::control::LiveObjectCount(), before + 1);  // the stored data

  // Replacing the contents makes the pasteboard let go of the stored data.
  NSPasteboard_declareTypes_owner(pasteboard_, Types({}), nullptr);
  // The empty array just made by Types() sits in the fixture's pool, so that pool has to be
  // emptied before counting. A fresh one is pushed at once because TearDown() pops pool_.
  objc_autoreleasePoolPop(pool_);
  pool_ = objc_autoreleasePoolPush();
  EXPECT_EQ(macsim::control::LiveObjectCount(), before);
}

TEST_F(MacsimPasteboard, SeveralThreadsWriteAndReadAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      NSPasteboard* pasteboard = NSPasteboard_generalPasteboard();
      // A type name per thread means that data found under it can only have been stored by this
      // thread.
      const std::string type = "thread." + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        // Autorelease pools belong to a thread, so the fixture's pool does not serve this one.
        // Popping each round also keeps temporaries from piling up.
        void* pool = objc_autoreleasePoolPush();
        NSMutableArray* types = NSMutableArray_alloc_initWithCapacity(1);
        NSMutableArray_addObject(types, NSString_stringWithUTF8String(type.c_str()));
        NSPasteboard_declareTypes_owner(pasteboard, types, nullptr);
        NSObject_release(types);
        // The result is left unchecked because another thread may have declared in between and
        // taken this type off the list.
        NSPasteboard_setData_forType(pasteboard, NSData_dataWithBytes_length(type.data(), type.size()),
                                     NSString_stringWithUTF8String(type.c_str()));
        NSData* data = NSPasteboard_dataForType(pasteboard, NSString_stringWithUTF8String(type.c_str()));
        // Null is a valid answer when another thread has replaced the contents since the store. If
        // data is there, it must be whole.
        if (data != nullptr) {
          EXPECT_EQ(NSData_length(data), type.size());
        }
        NSArray_count(NSPasteboard_types(pasteboard));
        macsim::control::PasteboardContents();
        objc_autoreleasePoolPop(pool);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // Each round declares once and storing does not count, so 4 threads of 200 rounds must give
  // exactly 800. A lost update would show as a lower number.
  EXPECT_EQ(NSPasteboard_changeCount(pasteboard_), kThreads * kRounds);
  const std::vector<std::string> types = Names(NSPasteboard_types(pasteboard_));
  // Whichever thread declared last, its single type is all that remains. Which one that is depends
  // on scheduling, so just the prefix is checked.
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].rfind("thread.", 0), 0u);
}

}  // namespace

// A long-lived process keeps calling: the simulated machine's logs keep the
// first entries and stop growing there.
TEST(MacsimLogs, CallAndTimerArmingLogsStopGrowingAtTheirBound) {
  macsim::control::Reset();
  constexpr size_t kBound = 100000;
  NSPasteboard* pasteboard = NSPasteboard_generalPasteboard();
  void* pool = objc_autoreleasePoolPush();
  NSMutableArray* noTypes = NSMutableArray_alloc_initWithCapacity(0);
  // Makes 100010 calls, of which the last ten must leave no trace in the log. One shared empty
  // array avoids creating an object per call.
  for (size_t i = 0; i < kBound + 10; ++i) NSPasteboard_declareTypes_owner(pasteboard, noTypes, nullptr);
  NSObject_release(noTypes);
  objc_autoreleasePoolPop(pool);
  EXPECT_EQ(macsim::control::PasteboardCalls().size(), kBound);

  dispatch_queue_t queue = dispatch_queue_create("log-bound", nullptr);
  dispatch_source_t timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue);
  ASSERT_NE(timer, nullptr);
  macsim::control::ClearTimerArmings();
  // A start of DISPATCH_TIME_FOREVER arms the timer without it ever coming due, so the loop
  // measures the log and no firing interferes.
  for (size_t i = 0; i < kBound + 10; ++i) dispatch_source_set_timer(timer, DISPATCH_TIME_FOREVER, 0, 0);
  EXPECT_EQ(macsim::control::TimerArmings().size(), kBound);
  dispatch_source_cancel(timer);
  dispatch_release(timer);
  dispatch_release(queue);
  // Empties the full logs so that they do not carry over into the next test.
  macsim::control::Reset();
}
