// Atoms by name and names by atom, asked of the server in one batch each,
// every answer waited for until `deadline` at most.
#pragma once

#include <xcb/xcb.h>

#include "replies.h"

#include <string>
#include <vector>

namespace quorvel::xcb {

// The atoms of `names`, in order: XCB_ATOM_NONE where the server failed,
// where the name has no atom yet and `onlyIfExists` (a read makes no atoms,
// which the server would keep forever), and where the name cannot be passed
// on exactly (a NUL in it, or longer than the protocol's 65535 bytes): a
// shortened name would be another format.
std::vector<xcb_atom_t> InternAtoms(xcb_connection_t* connection, const std::vector<std::string>& names,
                                    Clock::time_point deadline, bool onlyIfExists = false);

// The names of `atoms`, in order (empty where the server had none or did
// not answer in time).
std::vector<std::string> AtomNames(xcb_connection_t* connection, const std::vector<xcb_atom_t>& atoms,
                                   Clock::time_point deadline);

}  // namespace quorvel::xcb
