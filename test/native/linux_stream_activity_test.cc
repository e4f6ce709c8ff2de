// The audio server's streams folded into the activity list.
#include <gtest/gtest.h>

#include "stream_activity.h"

namespace {

OwnerProperties Owner(std::string pid, std::string executable = "", std::string application = "") {
  return OwnerProperties{std::move(pid), std::move(executable), std::move(application)};
}

AudioStream Stream(bool recording, bool corked, OwnerProperties stream, OwnerProperties client = {}) {
  return AudioStream{recording, corked, std::move(stream), std::move(client)};
}

}  // namespace

TEST(ParseProcessId, AcceptsOnlyDecimalIdsThatFit) {
  struct Case {
    const char* text;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {
      {"4242", 4242u}, {"1", 1u}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
      {"0", std::nullopt}, {"", std::nullopt}, {"-5", std::nullopt}, {"12a", std::nullopt},
      {" 12", std::nullopt}, {"99999999999", std::nullopt}, {"0042", 42u},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseProcessId(c.text), c.expected) << c.text;
}

TEST(ActivityFromStreams, OneRecordPerProcessSortedWithUncorkedStreamsOnly) {
  const std::vector<AudioStream> streams = {
      Stream(false, false, Owner("300", "paplay", "paplay")),
      Stream(true, false, Owner("20", "pacat", "parecord")),
      Stream(false, false, Owner("20", "pacat", "parecord")),  // the same process plays too
      Stream(true, false, Owner("20", "pacat", "parecord")),   // a second recording stream
      Stream(true, true, Owner("300", "paplay", "paplay")),    // corked: not capturing
      Stream(true, true, Owner("7", "paused", "paused")),      // only corked streams: absent
  };
  const std::vector<ProcessAudioActivity> expected = {
      {20, "pacat", true, true},
      {300, "paplay", false, true},
  };
  EXPECT_EQ(ActivityFromStreams(streams), expected);
}

TEST(ActivityFromStreams, OwnerFromTheStreamElseItsClient) {
  const std::vector<AudioStream> streams = {
      // No id on the stream: the client's, with the client's names.
      Stream(true, false, Owner(""), Owner("11", "recorder", "Recorder")),
      // The stream's own id and names come first.
      Stream(false, false, Owner("12", "player"), Owner("99", "other", "Other")),
      // No executable anywhere: the application name.
      Stream(false, false, Owner("13", "", "Music"), Owner("13")),
      // The stream's application name before the client's executable.
      Stream(false, false, Owner("14", "", "Stream app"), Owner("14", "client-binary")),
      // No id anywhere, or an unusable one: left out.
      Stream(true, false, Owner("", "ghost"), Owner("")),
      Stream(true, false, Owner("not-a-pid", "ghost")),
      // Neither name: an empty one.
      Stream(true, false, Owner("15")),
  };
  const std::vector<ProcessAudioActivity> expected = {
      {11, "recorder", true, false},   {12, "player", false, true}, {13, "Music", false, true},
      {14, "client-binary", false, true}, {15, "", true, false},
  };
  EXPECT_EQ(ActivityFromStreams(streams), expected);
}
