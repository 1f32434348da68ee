/*
 * Reads an optional end-reason text through the token broker's own table of raw values.
 */
#include "account/session/AccountStates.h"

namespace orvan {

std::optional<PlatformTokenBroker::EndReason> accountEndReason(std::optional<std::string_view> text) noexcept {
    if (!text) return std::nullopt;
    return PlatformTokenBroker::endReasonFromRawValue(*text);
}

}  // namespace orvan
