/*
 * Sends a whole batch of requests before collecting the first reply, so the wait is about one
 * round trip however long the batch. Both functions give exactly one result per input, in input
 * order, so callers can match or split results by position.
 */
#include "atoms.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace quorvel::xcb {

std::vector<xcb_atom_t> InternAtoms(xcb_connection_t* connection, const std::vector<std::string>& names,
                                    Clock::time_point deadline, bool onlyIfExists) {
  std::vector<std::optional<xcb_intern_atom_cookie_t>> cookies;
  cookies.reserve(names.size());
  for (const std::string& name : names) {
    // The length is sent as 16 bits: unchecked, a name of 65537 bytes would be cast to 1 and ask
    // for its first byte alone.
    const bool exact = name.size() <= UINT16_MAX && name.find('\0') == std::string::npos;
    cookies.push_back(exact ? std::optional(xcb_intern_atom(connection, onlyIfExists ? 1 : 0,
                                                            static_cast<uint16_t>(name.size()), name.data()))
                            : std::nullopt);
  }
  std::vector<xcb_atom_t> atoms;
  atoms.reserve(names.size());
  for (const std::optional<xcb_intern_atom_cookie_t>& cookie : cookies) {
    // A name that was not sent has no cookie and waits for nothing; its None keeps later atoms in
    // their places.
    const auto reply = cookie ? Get<xcb_intern_atom_reply_t>(connection, *cookie, deadline) : nullptr;
    atoms.push_back(reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
  }
  return atoms;
}

std::vector<std::string> AtomNames(xcb_connection_t* connection, const std::vector<xcb_atom_t>& atoms,
                                   Clock::time_point deadline) {
  std::vector<xcb_get_atom_name_cookie_t> cookies;
  cookies.reserve(atoms.size());
  for (xcb_atom_t atom : atoms) cookies.push_back(xcb_get_atom_name(connection, atom));
  std::vector<std::string> names;
  names.reserve(atoms.size());
  for (xcb_get_atom_name_cookie_t cookie : cookies) {
    const auto reply = Get<xcb_get_atom_name_reply_t>(connection, cookie, deadline);
    if (reply != nullptr) {
      // The name in the reply has no terminating zero, so its length must be given.
      names.emplace_back(xcb_get_atom_name_name(reply.get()),
                         static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
    } else {
      names.emplace_back();
    }
  }
  return names;
}

}  // namespace quorvel::xcb
