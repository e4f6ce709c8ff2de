// The Mac names' X targets: which a write offers for which bytes, and how a
// read turns an X target's bytes back into the Mac name's.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mac_format_names.h"

namespace quorvel::linux_clipboard {
namespace {

using Offered = std::vector<std::pair<std::string, std::string>>;

// Copies the offered bytes out of their shared pointers, so that a whole offer can be compared by
// content. The order of the targets is kept and is part of the comparison.
Offered OfferedFor(const std::string& macName, const std::string& bytes) {
  Offered offered;
  for (const auto& [target, data] : XTargetsForWrite(macName, std::make_shared<const std::string>(bytes))) {
    offered.emplace_back(target, *data);
  }
  return offered;
}

// The eight bytes every PNG file begins with. The write case adds only "IHDR" to them and is still
// offered, so the start is what counts, not a complete image.
const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// An empty expected list means that the bytes do not fit the name, or that the name has no X
// targets to add.
struct WriteCase {
  const char* what;
  std::string macName;
  std::string bytes;
  Offered expected;
};

// Text is offered as Latin-1 only if every character fits in one byte: c3 bc becomes fc and c3 9f
// becomes df, while a check mark or an emoji removes STRING and TEXT altogether instead of being
// replaced.
TEST(MacFormatNames, AWriteOffersOnlyTheTargetsItsBytesFit) {
  // The literals are split before "e" and "a" because a \x escape takes in all hex digits that
  // follow; unsplit, the letter would become part of the escape.
  const std::vector<WriteCase> cases = {
      {"ASCII text: every text target, the same bytes", "public.utf8-plain-text", "plain",
       {{"UTF8_STRING", "plain"}, {"text/plain;charset=utf-8", "plain"}, {"STRING", "plain"}, {"TEXT", "plain"}}},
      {"Latin-1 text: STRING and TEXT in Latin-1", "public.utf8-plain-text", "gr\xc3\xbc\xc3\x9f" "e",
       {{"UTF8_STRING", "gr\xc3\xbc\xc3\x9f" "e"},
        {"text/plain;charset=utf-8", "gr\xc3\xbc\xc3\x9f" "e"},
        {"STRING", "gr\xfc\xdf" "e"},
        {"TEXT", "gr\xfc\xdf" "e"}}},
      {"text beyond Latin-1: no STRING, no TEXT", "public.utf8-plain-text", "\xe2\x9c\x93 \xf0\x9f\x98\x80",
       {{"UTF8_STRING", "\xe2\x9c\x93 \xf0\x9f\x98\x80"}, {"text/plain;charset=utf-8", "\xe2\x9c\x93 \xf0\x9f\x98\x80"}}},
      {"bytes that are not UTF-8: no text target", "public.utf8-plain-text", "\xff\xfe" "a", {}},
      {"an overlong form is not UTF-8", "public.utf8-plain-text", "\xc0\xaf", {}},
      {"a surrogate is not UTF-8", "public.utf8-plain-text", "\xed\xa0\x80", {}},
      {"a truncated character is not UTF-8", "public.utf8-plain-text", "ok\xe2\x9c", {}},
      {"empty text fits every text target", "public.utf8-plain-text", "",
       {{"UTF8_STRING", ""}, {"text/plain;charset=utf-8", ""}, {"STRING", ""}, {"TEXT", ""}}},
      {"HTML: the same bytes", "public.html", "<b>x</b>", {{"text/html", "<b>x</b>"}}},
      {"RTF", "public.rtf", "{\\rtf1 x}", {{"text/rtf", "{\\rtf1 x}"}}},
      {"RTF that is not", "public.rtf", "plain", {}},
      {"PNG", "public.png", kPngSignature + "IHDR", {{"image/png", kPngSignature + "IHDR"}}},
      {"PNG that is not", "public.png", "GIF89a", {}},
      {"a file URL: one line of a URI list", "public.file-url", "file:///tmp/a%20b.txt",
       {{"text/uri-list", "file:///tmp/a%20b.txt\r\n"}}},
      {"a URL that is not a file's", "public.file-url", "https://example.com/", {}},
      {"a URL with a line break would be two entries", "public.file-url", "file:///a\nfile:///b", {}},
      {"a raw X name offers nothing more", "UTF8_STRING", "plain", {}},
      {"an unknown name offers nothing more", "public.jpeg", "x", {}},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(OfferedFor(c.macName, c.bytes), c.expected) << c.what;
}

// Compares addresses, not contents. The text is ASCII, so its Latin-1 form is the same bytes and
// even STRING and TEXT can point to the caller's block.
TEST(MacFormatNames, UnchangedBytesAreSharedNotCopied) {
  const auto bytes = std::make_shared<const std::string>("shared");
  for (const auto& [target, data] : XTargetsForWrite("public.utf8-plain-text", bytes)) {
    EXPECT_EQ(data.get(), bytes.get()) << target;
  }
}

// The order is one of preference, with the UTF-8 targets before STRING, which holds Latin-1 only.
// A name that is itself an X target has no others to try.
TEST(MacFormatNames, AReadTriesTheTextTargetsInOrderButNeverText) {
  EXPECT_EQ(XTargetsForRead("public.utf8-plain-text"),
            (std::vector<std::string>{"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}));
  EXPECT_EQ(XTargetsForRead("public.html"), std::vector<std::string>{"text/html"});
  EXPECT_TRUE(XTargetsForRead("text/html").empty());
}

// No expected value means that the target cannot serve the name, which is different from empty
// bytes.
struct ReadCase {
  const char* what;
  std::string macName;
  std::string target;
  std::string bytes;
  std::optional<std::string> expected;
};

// In a URI list, comment lines and URLs of other schemes are passed over and the first file URL is
// returned without its line ending, whether that is CRLF or a bare line feed. Later file URLs are
// dropped.
TEST(MacFormatNames, AReadConvertsWhatATargetHolds) {
  const std::vector<ReadCase> cases = {
      {"UTF8_STRING as it is", "public.utf8-plain-text", "UTF8_STRING", "\xe2\x9c\x93", "\xe2\x9c\x93"},
      {"STRING from Latin-1", "public.utf8-plain-text", "STRING", "gr\xfc\xdf" "e", "gr\xc3\xbc\xc3\x9f" "e"},
      {"TEXT is never read", "public.utf8-plain-text", "TEXT", "x", std::nullopt},
      {"a target of another name", "public.html", "UTF8_STRING", "x", std::nullopt},
      {"the first file URL of a list", "public.file-url", "text/uri-list",
       "# from a file manager\r\nhttps://example.com/\r\nfile:///tmp/one\r\nfile:///tmp/two\r\n", "file:///tmp/one"},
      {"a list with bare line feeds", "public.file-url", "text/uri-list", "file:///tmp/x\n", "file:///tmp/x"},
      {"a list without a file URL", "public.file-url", "text/uri-list", "https://example.com/\r\n", std::nullopt},
      {"PNG as it is", "public.png", "image/png", kPngSignature, kPngSignature},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(FromXTarget(c.macName, c.target, c.bytes), c.expected) << c.what;
}

// The result has an order of its own, with text before HTML although this owner lists text/html
// first. Targets without a Mac name, such as TIMESTAMP, are ignored.
TEST(MacFormatNames, TheMacNamesAnOwnerOffersThroughItsXTargets) {
  // A browser's copy: text and HTML.
  EXPECT_EQ(MacNamesOffered({"TIMESTAMP", "text/html", "UTF8_STRING", "chromium/x-source-url"}),
            (std::vector<std::string>{"public.utf8-plain-text", "public.html"}));
  // An owner that offers a Mac name itself lists it already.
  EXPECT_EQ(MacNamesOffered({"public.utf8-plain-text", "UTF8_STRING", "text/uri-list"}),
            std::vector<std::string>{"public.file-url"});
  // TEXT alone cannot be read, so it offers nothing.
  EXPECT_TRUE(MacNamesOffered({"TEXT", "application/x-other"}).empty());
}

}  // namespace
}  // namespace quorvel::linux_clipboard
