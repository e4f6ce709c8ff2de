// The simulated run-time loader and consent framework, and constant strings.
#include <gtest/gtest.h>

#include <macsim/TCC.h>
#include <macsim/dlfcn.h>

#include <cstdlib>

#include "macsim_control/consent.h"
#include "macsim_control/machine.h"

namespace {

namespace control = macsim::control;
using control::ConsentFramework;

// The loader matches this full path, version folder included; the shorter path to the same
// framework is not found.
constexpr char kFrameworkPath[] = "/System/Library/PrivateFrameworks/TCC.framework/Versions/A/TCC";

class MacsimConsentTest : public ::testing::Test {
 protected:
  void SetUp() override { control::Reset(); }
  void TearDown() override {
    // Reset does not touch the environment, so the variable has to be removed separately or it
    // would choose the framework for later tests.
    unsetenv("MACSIM_TCC_FRAMEWORK");
    control::Reset();
  }
};

TEST_F(MacsimConsentTest, EachFrameworkVariantOffersItsEntryPoints) {
  // Here found is whether dlopen gives an image, and the other two whether dlsym finds that entry
  // point in it.
  struct Case {
    ConsentFramework framework;
    bool found;
    bool preflight;
    bool request;
  };
  const Case cases[] = {
      {ConsentFramework::kPresent, true, true, true},
      {ConsentFramework::kAbsent, false, false, false},
      {ConsentFramework::kWithoutPreflight, true, false, true},
      {ConsentFramework::kWithoutRequest, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(control::ConsentFrameworkName(c.framework));
    control::SetConsentFramework(c.framework);
    // The record grows with each open, so every round compares with the count before its own call.
    // Failed opens are recorded too, with found set to false.
    const size_t opens = control::LoaderOpens().size();
    void* image = dlopen(kFrameworkPath, RTLD_NOW);
    EXPECT_EQ(image != nullptr, c.found);
    const std::vector<control::LoaderOpen> record = control::LoaderOpens();
    ASSERT_EQ(record.size(), opens + 1);
    EXPECT_EQ(record.back().path, kFrameworkPath);
    EXPECT_EQ(record.back().mode, RTLD_NOW);
    EXPECT_EQ(record.back().found, c.found);
    // Without an image there is nothing to look up or close.
    if (image == nullptr) continue;
    EXPECT_EQ(dlsym(image, "TCCAccessPreflight") != nullptr, c.preflight);
    EXPECT_EQ(dlsym(image, "TCCAccessRequest") != nullptr, c.request);
    EXPECT_EQ(dlsym(image, "TCCAccessReset"), nullptr);
    EXPECT_EQ(dlclose(image), 0);
  }
}

TEST_F(MacsimConsentTest, AnOpenedImageKeepsItsEntryPointsAndOtherPathsAreNotFound) {
  void* image = dlopen(kFrameworkPath, RTLD_LAZY);
  ASSERT_NE(image, nullptr);
  // The variant is fixed when an image is opened. The handle from before still finds the request
  // function, while a new open of the same path does not.
  control::SetConsentFramework(ConsentFramework::kWithoutRequest);
  EXPECT_NE(dlsym(image, "TCCAccessRequest"), nullptr);
  EXPECT_EQ(dlsym(dlopen(kFrameworkPath, RTLD_LAZY), "TCCAccessRequest"), nullptr);

  EXPECT_EQ(dlopen("/System/Library/PrivateFrameworks/TCC.framework/TCC", RTLD_LAZY), nullptr);
  EXPECT_EQ(dlopen(nullptr, RTLD_LAZY), nullptr);
  EXPECT_EQ(dlsym(nullptr, "TCCAccessPreflight"), nullptr);
  int unknown = 0;
  // The address of a local variable is not a handle from dlopen, so closing it fails with -1.
  EXPECT_EQ(dlclose(&unknown), -1);
}

TEST_F(MacsimConsentTest, TheEnvironmentChoosesTheFrameworkUnlessOverridden) {
  // The text must match exactly, including case: "Absent" is not recognised and falls back to the
  // present framework.
  const struct {
    const char* text;
    ConsentFramework expected;
  } cases[] = {
      {"absent", ConsentFramework::kAbsent},
      {"no-preflight", ConsentFramework::kWithoutPreflight},
      {"no-request", ConsentFramework::kWithoutRequest},
      {"present", ConsentFramework::kPresent},
      {"Absent", ConsentFramework::kPresent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    setenv("MACSIM_TCC_FRAMEWORK", c.text, 1);
    EXPECT_EQ(control::CurrentConsentFramework(), c.expected);
  }
  setenv("MACSIM_TCC_FRAMEWORK", "absent", 1);
  // A variant set in code wins over the environment. Reset removes just that choice, so "absent"
  // from the variable applies again, and with the variable gone the default is the present
  // framework.
  control::SetConsentFramework(ConsentFramework::kWithoutPreflight);
  EXPECT_EQ(control::CurrentConsentFramework(), ConsentFramework::kWithoutPreflight);
  control::Reset();
  EXPECT_EQ(control::CurrentConsentFramework(), ConsentFramework::kAbsent);
  unsetenv("MACSIM_TCC_FRAMEWORK");
  EXPECT_EQ(control::CurrentConsentFramework(), ConsentFramework::kPresent);
}

TEST_F(MacsimConsentTest, PreflightAnswersPerServiceAndResetDropsPendingRequests) {
  void* image = dlopen(kFrameworkPath, RTLD_LAZY);
  auto preflight = reinterpret_cast<TCCAccessPreflightFunction>(dlsym(image, "TCCAccessPreflight"));
  auto request = reinterpret_cast<TCCAccessRequestFunction>(dlsym(image, "TCCAccessRequest"));
  ASSERT_NE(preflight, nullptr);
  ASSERT_NE(request, nullptr);
  // Sets the answer for this one service; the audio service below still gives the default of 2.
  control::SetConsentPreflightAnswer("kTCCServiceScreenCapture", 0);
  EXPECT_EQ(preflight(CFSTR("kTCCServiceScreenCapture"), nullptr), 0);
  EXPECT_EQ(preflight(CFSTR("kTCCServiceAudioCapture"), nullptr), 2);
  // Calls are counted per service, so the audio preflight is not included.
  EXPECT_EQ(control::ConsentPreflightCount("kTCCServiceScreenCapture"), 1);

  // Held requests are kept without an answer, so both handlers are still alive when the machine is
  // reset.
  control::SetConsentRequestBehavior({control::ConsentRequestMode::kHeld, false, 0});
  int calls = 0;
  request(CFSTR("kTCCServiceAudioCapture"), nullptr, [&calls](Boolean) { ++calls; });
  request(CFSTR("kTCCServiceAudioCapture"), nullptr, [&calls](Boolean) { ++calls; });
  EXPECT_EQ(control::PendingConsentRequestCount(), 2);
  EXPECT_EQ(control::LiveConsentHandlerCount(), 2);  // the copies made on the way are gone
  // Drops the held requests without calling their handlers. Code that waits for an answer gets
  // none, and answering afterwards finds 0 requests.
  control::Reset();
  EXPECT_EQ(control::PendingConsentRequestCount(), 0);
  EXPECT_EQ(control::LiveConsentHandlerCount(), 0);
  EXPECT_EQ(control::AnswerHeldConsentRequests(true), 0);
  EXPECT_EQ(calls, 0);
  // The function pointer still works after the reset, but the answer set for the service is gone,
  // so it is 2 again instead of 0.
  EXPECT_EQ(preflight(CFSTR("kTCCServiceScreenCapture"), nullptr), 2);
}

TEST(MacsimConstantStrings, OneImmortalStringPerText) {
  const long objects = control::LiveObjectCount();
  CFStringRef first = CFSTR("kTCCServiceMicrophone");
  // Releasing a constant string has no effect: the next lookup of the same text gives the same
  // pointer.
  CFRelease(first);
  EXPECT_EQ(CFSTR("kTCCServiceMicrophone"), first);
  EXPECT_NE(CFSTR("kTCCServiceCamera"), first);
  // 11 characters for "kTCCService" and 10 for "Microphone".
  EXPECT_EQ(CFStringGetLength(first), 21);
  // Constant strings are left out of the live count, so using them does not upset tests that check
  // for leaks.
  EXPECT_EQ(control::LiveObjectCount(), objects);
}

}  // namespace
