// Reading the X clipboard (the CLIPBOARD selection) from whoever owns it,
// this process included, on the calling thread with a connection of its own.
// Every wait for the owner is bounded, so a silent owner costs a time-out,
// never a hang.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "selection_bytes.h"

namespace quorvel::linux_clipboard {

// How long the owner may take for each answer: the conversion, and each
// chunk of an incremental transfer.
constexpr std::chrono::milliseconds kOwnerAnswerTimeout{2000};
// How long a whole read may take, however the owner paces its chunks.
constexpr std::chrono::seconds kReadTimeLimit{30};

// The bytes of `target`; none when nobody owns the clipboard, the owner has
// no such format or refused, answered with something other than bytes (a
// type of server values, or units other than 8 bits), did not answer in
// time, sent more than SelectionBytes::kLargest, or X is unreachable.
std::optional<SelectionBytes> ReadSelection(const std::string& target);

// The owner's targets, without the selection protocol's own (TARGETS,
// TIMESTAMP, MULTIPLE, SAVE_TARGETS, ...), each once, in the owner's order;
// only the first 4096 entries of the owner's list are looked at.
std::vector<std::string> ReadSelectionFormats();

}  // namespace quorvel::linux_clipboard
