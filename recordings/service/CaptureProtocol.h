#pragma once

// Fixed vocabularies of the recordings service's capture protocol.

#include <string_view>

namespace orvan::CaptureProtocol {

// The reasons of a "workspace_not_ready" refusal that ask for the organisation's single sign-on. Membership is
// tested by exact text.
bool teamSignIn(std::string_view reason) noexcept;

}  // namespace orvan::CaptureProtocol
