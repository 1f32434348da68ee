#pragma once

// The check that keeps ids out of request paths unless they are plain: an id that passes can be put into an
// address as one path segment without encoding and can never step into another folder or endpoint.

#include <string_view>

namespace orvan {

// True when `id` has 1 to 64 characters and each is an ASCII letter, an ASCII digit or "-". False for an
// empty id, a longer one, or one holding anything else ("/", ".", "_", a space, a non-ASCII letter, ...).
bool isSafePathID(std::string_view id) noexcept;

}  // namespace orvan
