// The addresses of the documents applications show, as far as they tell
// them through AT-SPI: a window's first element with the Document interface
// that names its address ("DocURL" in Gecko, "URI" in WebKit and Chromium).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "atspi_thread.h"

namespace atspi {

// A window as AT-SPI knows it (its accessible name is its title) and the
// address of the document it shows.
struct WindowDocument {
  std::string title;
  std::string url;
};

// For each process, in ascending id order until `deadline`: its windows
// that show a document with an address, in the application's order. An
// application that stops answering costs one time-out and is skipped.
// Runs on the AT-SPI thread (inside a task).
std::map<uint32_t, std::vector<WindowDocument>> ReadDocumentAddresses(const std::vector<uint32_t>& processIds,
                                                                      Clock::time_point deadline);

}  // namespace atspi
