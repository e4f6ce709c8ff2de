// The Mac's common pasteboard type names on the X clipboard. An application
// written against the Mac writes and reads `public.utf8-plain-text`,
// `public.html` ...; other X applications know the same contents by their
// own target names. A write under a Mac name also offers those targets
// (the same bytes, or their exact conversion), and a read of a Mac name falls
// back to them. Any other name is an X target name, passed on as it is.
//
//   Mac name                 X targets (in the order a read tries them)
//   public.utf8-plain-text   UTF8_STRING, text/plain;charset=utf-8  (UTF-8 text)
//                            STRING (Latin-1; offered when the text converts
//                            without loss), TEXT (the same bytes as STRING;
//                            offered, never read, since its reply may be in
//                            any encoding)
//   public.html              text/html
//   public.rtf               text/rtf  (offered when the bytes open "{\rtf")
//   public.png               image/png (offered when the bytes open with the
//                            PNG signature)
//   public.file-url          text/uri-list: the one URL, ending "\r\n";
//                            offered for one file: URL of UTF-8 text on one
//                            line; a read gives the list's first file: URL
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clipboard_owner.h"

namespace quorvel::linux_clipboard {

// Whether `name` is one of the Mac names of the table.
bool IsMacFormatName(const std::string& name);

// The X targets a write under `macName` offers beside it, in the table's
// order, each with its bytes (`bytes` itself where unchanged). Only targets
// whose encoding the bytes fit; none for a name not in the table.
ClipboardFormats XTargetsForWrite(const std::string& macName, const ClipboardBytes& bytes);

// The X targets a read of `macName` may take its bytes from, in order.
std::vector<std::string> XTargetsForRead(const std::string& macName);

// The bytes of `macName` made from those read under its X target `target`;
// none when they do not convert (a URI list without a file: URL).
std::optional<std::string> FromXTarget(const std::string& macName, const std::string& target, std::string bytes);

// The Mac names that `targets` (an owner's) offer by their X names, and not
// by the Mac name itself, in the table's order.
std::vector<std::string> MacNamesOffered(const std::vector<std::string>& targets);

}  // namespace quorvel::linux_clipboard
