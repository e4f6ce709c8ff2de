// The addresses of the documents applications show, as far as they tell
// them through AT-SPI ("DocURL" in Gecko, "URI" in WebKit and Chromium). A
// window that holds web documents (a browser's) shows the page of its active
// tab: the first showing web document with an address below it, never the
// browser's own interface document (Firefox's window is a Document too) nor
// the many elements Chromium gives the Document interface without an
// address. Any other window shows its own document, else the first one below
// it that names an address.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "atspi_thread.h"
#include "system_access.h"

namespace atspi {

// A window as AT-SPI knows it (its accessible name is its title, its
// extents in screen coordinates its frame) and the address of the document
// it shows, empty when none.
struct WindowDocument {
  std::string title;
  std::string url;
  std::optional<AccessibilityFrame> frame;  // absent when the application tells none
};

// For each process, in ascending id order until `deadline`: its titled
// windows, in the application's order, each with its frame and its
// document's address. An application that stops answering costs one
// time-out and is skipped, and a call that began before that time-out
// (`callStarted`: queued behind the call that waited) does not ask it.
// Runs on the AT-SPI thread (inside a task).
std::map<uint32_t, std::vector<WindowDocument>> ReadDocumentAddresses(const std::vector<uint32_t>& processIds,
                                                                      Clock::time_point callStarted,
                                                                      Clock::time_point deadline);

}  // namespace atspi
