// Reading the X clipboard (the CLIPBOARD selection) from whoever owns it,
// this process included, on the calling thread with a connection of its own.
// Every wait for the owner is bounded, so a silent owner costs a time-out,
// never a hang.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::linux_clipboard {

// How long the owner may take for each answer: the conversion, and each
// chunk of an incremental transfer.
constexpr std::chrono::milliseconds kOwnerAnswerTimeout{2000};
// How long a whole read may take, however the owner paces its chunks.
constexpr std::chrono::seconds kReadTimeLimit{30};

// The bytes of `target`; none when nobody owns the clipboard, the owner has
// no such format or refused, did not answer in time, or X is unreachable.
std::optional<std::string> ReadSelection(const std::string& target);

// The owner's targets, without the selection protocol's own (TARGETS,
// TIMESTAMP, MULTIPLE, SAVE_TARGETS, ...), each once, in the owner's order.
std::vector<std::string> ReadSelectionFormats();

}  // namespace quorvel::linux_clipboard
