// The Apple side's block adaptors, built with clang and blocks against fakes
// of the block-taking platform calls. The fakes copy and release blocks as
// the documented calls do (dispatch copies what it runs later and what a
// source keeps as its handler; the hardware layer keeps a copy per
// registration; the consent service keeps its completion until it answers or
// drops it). Each callable captures a token, so the token's use count tells
// how many copies of the callable are alive.
#include <Block.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <apple/core_audio_callables.h>
#include <apple/dispatch_callables.h>
#include <apple/tcc_entry_points.h>

// ---- Fake libdispatch -------------------------------------------------------

// What the fake keeps per queue and per source (the types themselves are
// the SDK's, and have no members).
struct FakeQueue {
  // Block_copy results in order of submission. Each entry is one owned reference, which RunPending
  // releases once the block has run.
  std::vector<dispatch_block_t> pending;  // copies, released after their run
  int syncRuns = 0;
};
// Keyed by address, and operator[] creates an entry on first use, so a test never registers its
// queue. The next test's queue may get the same address, so TearDown must empty the map.
std::map<dispatch_queue_t, FakeQueue> fakeQueues;
// A null value means the source has no handler; any other value is one reference owned by the map.
std::map<dispatch_source_t, dispatch_block_t> fakeHandlers;  // each source's own copy

// Runs the block in place without Block_copy, so whatever it captured lives no longer than the
// caller's own block.
extern "C" void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block) {
  ++fakeQueues[queue].syncRuns;
  block();
}

extern "C" void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
  // The passed block may live on the caller's stack, so it has to be copied to stay valid until
  // RunPending.
  fakeQueues[queue].pending.push_back(Block_copy(block));
}

extern "C" void dispatch_source_set_event_handler(dispatch_source_t source, dispatch_block_t handler) {
  // Inserts a null entry for a source seen for the first time, so the release below is skipped
  // then.
  dispatch_block_t& kept = fakeHandlers[source];
  if (kept != nullptr) Block_release(kept);
  // Without this reset, a null handler would leave the pointer just released in the map.
  kept = nullptr;
  if (handler != nullptr) kept = Block_copy(handler);
}

namespace {

// Runs what dispatch_async has queued so far, standing in for the queue's own thread, so tests
// decide when asynchronous work happens.
void RunPending(dispatch_queue_t queue) {
  // The list is moved out first: a block that queues more work appends to the queue's own vector,
  // not to the one being walked, and that work waits for the next call.
  std::vector<dispatch_block_t> blocks = std::move(fakeQueues[queue].pending);
  fakeQueues[queue].pending.clear();
  for (dispatch_block_t block : blocks) {
    block();
    // Drops the queue's reference only after the run; the callable's captures go with it, which
    // the use counts in the tests show.
    Block_release(block);
  }
}

// ---- Fake hardware layer ----------------------------------------------------

constexpr AudioObjectID kMissingObject = 99;

// Two pointers are kept because Block_copy of a stack block returns a different address. Calls and
// the release go through `block`, while `given` serves only to recognise the block at removal and
// is not called.
struct FakeRegistration {
  AudioObjectID object;
  AudioObjectPropertySelector selector;
  dispatch_queue_t queue;
  AudioObjectPropertyListenerBlock block;  // the hardware layer's copy
  AudioObjectPropertyListenerBlock given;  // the block as it was passed
};

std::vector<FakeRegistration> registrations;
// Every block that reached the fake's removal call, whether or not the removal succeeded.
std::vector<AudioObjectPropertyListenerBlock> removalsAsked;
// While true, each removal answers with a bad object error without looking at the registrations.
bool forgetAllRegistrations = false;  // the objects went away meanwhile

}  // namespace

extern "C" OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                                        dispatch_queue_t queue,
                                                        AudioObjectPropertyListenerBlock block) {
  // Refused before Block_copy, so a failed registration leaves nothing to release.
  if (object == kMissingObject) return kAudioHardwareBadObjectError;
  registrations.push_back({object, address->mSelector, queue, Block_copy(block), block});
  return kAudioHardwareNoError;
}

extern "C" OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID object,
                                                           const AudioObjectPropertyAddress* address,
                                                           dispatch_queue_t queue,
                                                           AudioObjectPropertyListenerBlock block) {
  // Noted before any check, so a test can tell a removal refused here from one that never got this
  // far.
  removalsAsked.push_back(block);
  if (forgetAllRegistrations) return kAudioHardwareBadObjectError;
  // All four parts must match, the block by its address. An adaptor that built a fresh block for
  // the removal would get the illegal operation error below.
  auto found = std::find_if(registrations.begin(), registrations.end(), [&](const FakeRegistration& r) {
    return r.object == object && r.selector == address->mSelector && r.queue == queue && r.given == block;
  });
  if (found == registrations.end()) return kAudioHardwareIllegalOperationError;
  // Must come before the erase, which discards the only pointer to the copy.
  Block_release(found->block);
  registrations.erase(found);
  return kAudioHardwareNoError;
}

namespace {

// Plays a property change: calls each block registered for exactly this object and selector with
// one address, and returns how many were called. A listener must not add or remove registrations
// meanwhile, since the loop walks the live vector.
int Notify(AudioObjectID object, AudioObjectPropertySelector selector) {
  int calls = 0;
  for (const FakeRegistration& registration : registrations) {
    if (registration.object != object || registration.selector != selector) continue;
    const AudioObjectPropertyAddress address = {selector, 0, 0};
    registration.block(1, &address);
    ++calls;
  }
  return calls;
}

// Releases the fake's copies without telling the adaptor, as when the audio objects vanish.
// TearDown uses it too, for registrations a test left behind.
void ForgetFakeRegistrations() {
  for (const FakeRegistration& registration : registrations) Block_release(registration.block);
  registrations.clear();
}

// ---- Fake consent service ---------------------------------------------------

typedef void (^RequestCompletionBlock)(Boolean granted);
// One owned reference per request. A test that releases an entry must also clear the list, or
// TearDown would release it a second time.
std::vector<RequestCompletionBlock> heldCompletions;  // the service's copies

// Only stores the completion and never answers by itself; the test answers by calling the block or
// drops it by releasing it.
void FakeTccAccessRequest(CFStringRef, CFDictionaryRef, RequestCompletionBlock completion) {
  heldCompletions.push_back(Block_copy(completion));
}

TCCAccessRequestFunction FakeRequestEntryPoint() {
  // The fake is declared with its own block type, so the cast through void* presents it as the
  // entry point type the adaptor expects.
  return reinterpret_cast<TCCAccessRequestFunction>(reinterpret_cast<void*>(&FakeTccAccessRequest));
}

// ---- Fixtures ---------------------------------------------------------------

AudioObjectPropertyAddress Address(AudioObjectPropertySelector selector) { return {selector, 0, 0}; }

// The fakes keep their state in globals shared by all tests, so the fixture resets it after each
// one, including a test that an ASSERT ended early.
class BlockAdaptorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    fakeQueues.clear();
    fakeHandlers.clear();
    ForgetFakeRegistrations();
    removalsAsked.clear();
    forgetAllRegistrations = false;
    for (RequestCompletionBlock completion : heldCompletions) Block_release(completion);
    heldCompletions.clear();
  }

  // Only its address matters: it is the key in fakeQueues and part of what a registration is
  // matched by.
  dispatch_queue_s queue_;
  // A use count of 1 means that only the fixture holds it, so no callable that captured it is
  // alive.
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

// ---- dispatch ---------------------------------------------------------------

TEST_F(BlockAdaptorTest, SyncRunsTheCallableOnceAndKeepsNoCopy) {
  int runs = 0;
  // The closure holds a second reference while the statement runs. Back at 1 afterwards, the count
  // shows that neither the adaptor nor the fake kept a copy.
  dispatch_sync(&queue_, [&runs, token = token_] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(fakeQueues[&queue_].syncRuns, 1);
  EXPECT_EQ(token_.use_count(), 1);
}

TEST_F(BlockAdaptorTest, AsyncCallableLivesInTheQueuedCopyAndGoesAfterItsRun) {
  int runs = 0;
  // The temporary closure is gone when this statement ends, so the count of 2 below is the fixture
  // plus the queued block.
  dispatch_async(&queue_, [&runs, token = token_] { ++runs; });
  EXPECT_EQ(runs, 0);
  ASSERT_EQ(fakeQueues[&queue_].pending.size(), 1u);
  EXPECT_EQ(token_.use_count(), 2) << "the queued block owns exactly one callable";
  RunPending(&queue_);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(token_.use_count(), 1) << "released with the queue's copy";
}

TEST_F(BlockAdaptorTest, EventHandlerRunsFromTheSourcesCopyUntilReplacedOrCleared) {
  dispatch_source_s source;
  // Creates the null entry early. References into a std::map stay valid, so `handler` shows each
  // later change the fake makes.
  dispatch_block_t& handler = fakeHandlers[&source];
  int firstRuns = 0;
  // A token of its own lets the lifetimes of the two callables be told apart.
  auto second = std::make_shared<int>(0);
  dispatch_source_set_event_handler(&source, [&firstRuns, token = token_] { ++firstRuns; });
  ASSERT_NE(handler, nullptr);
  handler();
  // A second call shows that the handler stays in place after running, unlike a queued block.
  handler();
  EXPECT_EQ(firstRuns, 2);

  int secondRuns = 0;
  dispatch_source_set_event_handler(&source, [&secondRuns, token = second] { ++secondRuns; });
  EXPECT_EQ(token_.use_count(), 1) << "replacing the handler releases the previous callable";
  handler();
  EXPECT_EQ(secondRuns, 1);
  EXPECT_EQ(firstRuns, 2);

  // The adaptor has to turn the empty function into a null block; a block wrapped around it would
  // leave the handler set.
  dispatch_source_set_event_handler(&source, std::function<void()>());
  EXPECT_EQ(handler, nullptr) << "an empty callable clears the handler";
  EXPECT_EQ(second.use_count(), 1);
}

// ---- CoreAudio listeners ----------------------------------------------------

AudioObjectPropertyListenerCallable Listener(std::shared_ptr<int> token, std::vector<UInt32>* selectors) {
  // Each call makes a new callable object, even for the same token and vector. The token is moved
  // into the closure, so one callable accounts for exactly one use count. `selectors` must outlive
  // every call of the listener.
  return std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
      [token = std::move(token), selectors](UInt32 count, const AudioObjectPropertyAddress* addresses) {
        for (UInt32 i = 0; i < count; ++i) selectors->push_back(addresses[i].mSelector);
      });
}

TEST_F(BlockAdaptorTest, OneCallableReachesTheHardwareAsOneBlockForAddAndRemove) {
  std::vector<UInt32> heard;
  const AudioObjectPropertyListenerCallable listener = Listener(token_, &heard);
  // Same token and same vector as `listener`, so only the identity of the callable can tell the
  // two apart.
  const AudioObjectPropertyListenerCallable other = Listener(token_, &heard);
  const AudioObjectPropertyAddress a = Address(1), b = Address(2);
  ASSERT_EQ(AudioObjectAddPropertyListenerBlock(7, &a, &queue_, listener), kAudioHardwareNoError);
  ASSERT_EQ(AudioObjectAddPropertyListenerBlock(8, &b, &queue_, listener), kAudioHardwareNoError);
  ASSERT_EQ(AudioObjectAddPropertyListenerBlock(7, &b, &queue_, other), kAudioHardwareNoError);
  ASSERT_EQ(registrations.size(), 3u);
  EXPECT_EQ(registrations[0].given, registrations[1].given) << "the same callable is the same block";
  EXPECT_NE(registrations[0].given, registrations[2].given) << "another callable is another block";

  // Saved now because the removals erase this registration; afterwards the pointer is only
  // compared, not called.
  const AudioObjectPropertyListenerBlock block = registrations[0].given;
  EXPECT_EQ(AudioObjectRemovePropertyListenerBlock(7, &a, &queue_, listener), kAudioHardwareNoError);
  EXPECT_EQ(AudioObjectRemovePropertyListenerBlock(8, &b, &queue_, listener), kAudioHardwareNoError);
  ASSERT_EQ(removalsAsked.size(), 2u);
  EXPECT_EQ(removalsAsked[0], block);
  EXPECT_EQ(removalsAsked[1], block);
  // What remains is the registration of `other` on object 7, untouched by the removals of
  // `listener`.
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(AudioObjectRemovePropertyListenerBlock(7, &b, &queue_, other), kAudioHardwareNoError);
  EXPECT_TRUE(registrations.empty());
}

TEST_F(BlockAdaptorTest, TheBlockCallsTheCallableWithTheChangedAddresses) {
  std::vector<UInt32> heard;
  const AudioObjectPropertyListenerCallable listener = Listener(token_, &heard);
  const AudioObjectPropertyAddress a = Address(41);
  ASSERT_EQ(AudioObjectAddPropertyListenerBlock(7, &a, &queue_, listener), kAudioHardwareNoError);
  EXPECT_EQ(Notify(7, 41), 1);
  // Object 7 is registered for selector 41 only, so 42 reaches nobody and `heard` keeps its single
  // entry.
  EXPECT_EQ(Notify(7, 42), 0);
  EXPECT_EQ(heard, std::vector<UInt32>{41});
  // TearDown would release only the fake's copy; removing through the adaptor lets it drop its own
  // as well.
  AudioObjectRemovePropertyListenerBlock(7, &a, &queue_, listener);
}

TEST_F(BlockAdaptorTest, TheBlockIsKeptUntilTheLastRegistrationIsRemoved) {
  std::vector<UInt32> heard;
  AudioObjectPropertyListenerCallable listener = Listener(token_, &heard);
  const std::function<void(UInt32, const AudioObjectPropertyAddress*)>* function = listener.get();
  const AudioObjectPropertyAddress a = Address(1), b = Address(2);
  ASSERT_EQ(AudioObjectAddPropertyListenerBlock(7, &a, &queue_, listener), kAudioHardwareNoError);
  ASSERT_EQ(AudioObjectAddPropertyListenerBlock(7, &b, &queue_, listener), kAudioHardwareNoError);
  // Removes one of two registrations; the block must survive for selector 2.
  ASSERT_EQ(AudioObjectRemovePropertyListenerBlock(7, &a, &queue_, listener), kAudioHardwareNoError);

  // The caller lets go of its own pointer: the block still holds the callable.
  std::weak_ptr<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>> watch = listener;
  // A removal names its registration by the callable, so one pointer to it has to outlast the
  // reset.
  AudioObjectPropertyListenerCallable kept = listener;
  listener.reset();
  EXPECT_EQ(Notify(7, 2), 1);
  EXPECT_EQ(heard, std::vector<UInt32>{2});
  EXPECT_EQ(kept.get(), function);

  ASSERT_EQ(AudioObjectRemovePropertyListenerBlock(7, &b, &queue_, kept), kAudioHardwareNoError);
  // After the last removal `kept` should be the only owner left, so letting go of it must expire
  // `watch` and bring the token back to 1.
  kept.reset();
  EXPECT_TRUE(watch.expired()) << "no copy of the callable is left once nothing is registered";
  EXPECT_EQ(token_.use_count(), 1);
}

TEST_F(BlockAdaptorTest, AFailedRegistrationKeepsNoBlock) {
  std::vector<UInt32> heard;
  AudioObjectPropertyListenerCallable listener = Listener(token_, &heard);
  const AudioObjectPropertyAddress a = Address(1);
  EXPECT_EQ(AudioObjectAddPropertyListenerBlock(kMissingObject, &a, &queue_, listener), kAudioHardwareBadObjectError);
  // The fake would give this same error for an unknown registration, so the code alone does not
  // show who refused; the empty `removalsAsked` does.
  EXPECT_EQ(AudioObjectRemovePropertyListenerBlock(kMissingObject, &a, &queue_, listener),
            kAudioHardwareIllegalOperationError);
  EXPECT_TRUE(removalsAsked.empty()) << "a listener with no registration never reaches the hardware layer";
  // With the test's own pointer gone, a count above 1 would mean the adaptor still held the
  // refused callable.
  listener.reset();
  EXPECT_EQ(token_.use_count(), 1);
}

TEST_F(BlockAdaptorTest, ARemovalTheHardwareRefusesStillForgetsTheRegistration) {
  std::vector<UInt32> heard;
  AudioObjectPropertyListenerCallable listener = Listener(token_, &heard);
  const AudioObjectPropertyAddress a = Address(1);
  ASSERT_EQ(AudioObjectAddPropertyListenerBlock(7, &a, &queue_, listener), kAudioHardwareNoError);
  ForgetFakeRegistrations();  // the object is gone, and its registrations with it
  // Makes the removal fail with the bad object error; with the list merely empty, the fake would
  // answer illegal operation instead.
  forgetAllRegistrations = true;
  EXPECT_EQ(AudioObjectRemovePropertyListenerBlock(7, &a, &queue_, listener), kAudioHardwareBadObjectError);
  listener.reset();
  EXPECT_EQ(token_.use_count(), 1) << "the adaptor's copy went with the forgotten registration";
}

TEST_F(BlockAdaptorTest, ACallableRegisteredAgainAfterItsLastRemovalIsHeardAgain) {
  std::vector<UInt32> heard;
  const AudioObjectPropertyListenerCallable listener = Listener(token_, &heard);
  const AudioObjectPropertyAddress a = Address(5);
  // The second round would fail if the first removal left something stale behind, such as a
  // released block used again.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(AudioObjectAddPropertyListenerBlock(7, &a, &queue_, listener), kAudioHardwareNoError);
    EXPECT_EQ(Notify(7, 5), 1);
    ASSERT_EQ(AudioObjectRemovePropertyListenerBlock(7, &a, &queue_, listener), kAudioHardwareNoError);
  }
  EXPECT_EQ(heard, (std::vector<UInt32>{5, 5}));
}

TEST_F(BlockAdaptorTest, AnEmptyListenerIsRefusedBeforeTheHardwareLayer) {
  const AudioObjectPropertyAddress a = Address(1);
  // A bare nullptr would pick the hardware layer's own call (a null block),
  // as it does for dispatch handlers; a null callable is a typed one.
  EXPECT_EQ(AudioObjectAddPropertyListenerBlock(7, &a, &queue_, AudioObjectPropertyListenerCallable()),
            kAudioHardwareIllegalOperationError);
  // The second way to be empty: a valid pointer to a function with no target, which a check for a
  // null pointer alone would let through.
  const AudioObjectPropertyListenerCallable empty =
      std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>();
  EXPECT_EQ(AudioObjectAddPropertyListenerBlock(7, &a, &queue_, empty), kAudioHardwareIllegalOperationError);
  // The fake accepts object 7, so an empty list shows that neither call reached it.
  EXPECT_TRUE(registrations.empty());
}

// ---- Consent completion -----------------------------------------------------

TEST_F(BlockAdaptorTest, TheServicesCopyOwnsTheCompletionUntilItAnswers) {
  std::vector<bool> answers;
  const TCCAccessRequestCompletion completion = [&answers, token = token_](Boolean granted) {
    answers.push_back(granted != 0);
  };
  // The fake ignores the service and the options, so null will do for both.
  CallTCCAccessRequest(FakeRequestEntryPoint(), nullptr, nullptr, completion);
  ASSERT_EQ(heldCompletions.size(), 1u);
  // token_ is one, `completion` two and the held block three, so the adaptor keeps nothing of its
  // own once the call has returned.
  EXPECT_EQ(token_.use_count(), 3) << "the caller's completion and the one copy the block shares";
  heldCompletions[0](1);
  EXPECT_EQ(answers, std::vector<bool>{true});
  // Released by hand as the service would after answering, then cleared so that TearDown does not
  // release it again.
  Block_release(heldCompletions[0]);
  heldCompletions.clear();
  EXPECT_EQ(token_.use_count(), 2) << "only the caller's own completion is left";
}

TEST_F(BlockAdaptorTest, ACompletionTheServiceDropsIsDestroyedWithoutRunning) {
  bool ran = false;
  auto dropped = std::make_shared<int>(0);
  {
    // Confined to this scope so that the caller's completion is gone before the count is taken: 2
    // is then `dropped` itself and the service's copy.
    const TCCAccessRequestCompletion completion = [&ran, token = dropped](Boolean) { ran = true; };
    CallTCCAccessRequest(FakeRequestEntryPoint(), nullptr, nullptr, completion);
  }
  EXPECT_EQ(dropped.use_count(), 2) << "the service's copy keeps the completion after the call";
  Block_release(heldCompletions[0]);
  heldCompletions.clear();
  EXPECT_FALSE(ran);
  EXPECT_EQ(dropped.use_count(), 1) << "dropping the last copy destroys it, which callers take as no answer";
}

}  // namespace
