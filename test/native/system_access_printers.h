// Readable failure messages for the system-access records.
#pragma once

#include <ostream>

#include "system_access.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the
// namespace of the types they print.
inline void PrintTo(const RunningApp& app, std::ostream* out) {
  *out << "{" << app.processId << ", \"" << app.processName << "\"}";
}

inline void PrintTo(const AppWindow& window, std::ostream* out) {
  *out << "{" << window.processId << ", \"" << window.title << "\", \"" << window.url << "\"}";
}

// Must be declared before the node overload, which calls it.
inline void PrintTo(const AccessibilityFrame& frame, std::ostream* out) {
  *out << "[" << frame.x << ", " << frame.y << ", " << frame.width << ", " << frame.height << "]";
}

inline void PrintTo(const AccessibilityNode& node, std::ostream* out) {
  *out << "{depth " << node.depth << ", role \"" << node.role << "\", name \"" << node.name << "\", title \""
       << node.title << "\", value \"" << node.value << "\", identifier \"" << node.identifier << "\"";
  // The frame is optional and is dereferenced only when present; a node without one prints no
  // frame part.
  if (node.frame) {
    *out << ", frame ";
    PrintTo(*node.frame, out);
  }
  *out << "}";
}

// Prints the number of nodes, not their contents, so windows differing only inside a node look
// alike.
inline void PrintTo(const AccessibilityWindow& window, std::ostream* out) {
  *out << "{title \"" << window.title << "\", " << window.nodes.size() << " nodes}";
}
