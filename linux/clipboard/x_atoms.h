// Atoms by name and names by atom, asked of the server in one batch each.
#pragma once

#include <xcb/xcb.h>

#include <string>
#include <vector>

namespace quorvel::linux_clipboard {

// The atoms of `names`, in order: XCB_ATOM_NONE where the server failed,
// where the name has no atom yet and `onlyIfExists` (a read makes no atoms,
// which the server would keep forever), and where the name cannot be passed
// on exactly (a NUL in it, or longer than the protocol's 65535 bytes): a
// shortened name would be another format.
std::vector<xcb_atom_t> InternAtoms(xcb_connection_t* connection, const std::vector<std::string>& names,
                                    bool onlyIfExists = false);

// The names of `atoms`, in order (empty where the server had none).
std::vector<std::string> AtomNames(xcb_connection_t* connection, const std::vector<xcb_atom_t>& atoms);

}  // namespace quorvel::linux_clipboard
