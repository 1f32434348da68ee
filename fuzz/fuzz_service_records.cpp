// The records decoded from the backend's and the platform's replies and event data, plus the usage ledger and
// the saved session as stored: the first byte picks the record, the rest is its text. Decoding either gives
// a value or throws; a value written back out reads back the same (ledger, operation snapshot).
#include <cstddef>
#include <cstdint>
#include <exception>

#include "base/Json.h"
#include "core/platform/ChatMessageInfo.h"
#include "core/platform/ChatSessionInfo.h"
#include "core/platform/PersonEvent.h"
#include "core/platform/PlatformAccount.h"
#include "core/platform/TurnRecords.h"
#include "core/service/AccountSettings.h"
#include "core/service/BackendSession.h"
#include "core/service/OperationEvent.h"
#include "core/service/SignInRecords.h"
#include "core/service/TimeSaved.h"
#include "core/service/TimeSavedCalls.h"
#include "fuzz/FuzzInput.h"

namespace {

using namespace orvan;

template <class T>
void decode(const nlohmann::json& json) {
    try {
        (void)jsonDecode<T>(json);
    } catch (const std::exception&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text = fuzz::text(data + 1, size - 1);
    const unsigned which = data[0] % 16;

    // Event data is read from its text by the event types themselves.
    switch (which) {
        case 0: {
            for (const char* kind : {"session.created", "device.removed", "message", "snapshot", ""}) {
                (void)PersonEvent(kind, text);
            }
            (void)PersonSnapshot::fromSnapshot(text);
            return 0;
        }
        case 1: {
            for (const char* kind :
                 {"accepted", "delta", "tool_call", "tool_result", "sources", "progress", "tool_started", "file_ready",
                  "state", "terminal", "funding", "snapshot", "caught_up", "reconnect", "error", "message"}) {
                (void)OperationEvent::from(ServerEvent{std::nullopt, kind, std::string(text)});
            }
            if (const auto snapshot = OperationSnapshot::fromSnapshot(text)) {
                const nlohmann::json written = {{"operation", *snapshot}};
                ORVAN_FUZZ_CHECK(OperationSnapshot::fromSnapshot(writeJson(written)) == snapshot);
            }
            return 0;
        }
        default: break;
    }

    const std::optional<nlohmann::json> json = tryParseJson(text);
    if (!json) return 0;
    switch (which) {
        case 2: decode<OrvanBackend::Session>(*json); break;
        case 3: decode<PlatformAccount::Page<PlatformAccount::Model>>(*json); break;
        case 4: decode<ChatMessageInfo>(*json); break;
        case 5: decode<ChatMessagesPage>(*json); break;
        case 6: decode<ChatSessionInfo>(*json); break;
        case 7: decode<PlatformAccount::Access>(*json); break;
        case 8: decode<PlatformAccount::Wallet>(*json); break;
        case 9: decode<OrvanBackend::Settings>(*json); break;
        case 10: decode<OrvanBackend::Me>(*json); break;
        case 11: decode<OrvanBackend::TimeSavedMonth>(*json); break;
        case 12: decode<DeviceSignIn>(*json); break;
        case 13: decode<PlatformToken>(*json); break;
        case 14: decode<OperationInfo>(*json); break;
        case 15: {
            // The usage ledger as stored: what reads writes back to the same ledger.
            try {
                const auto ledger = jsonDecode<TimeSaved::Ledger>(*json);
                const nlohmann::json written = ledger;
                ORVAN_FUZZ_CHECK(jsonDecode<TimeSaved::Ledger>(parseJson(writeJson(written))) == ledger);
            } catch (const JsonError&) {
            } catch (const nlohmann::json::exception&) {}
            break;
        }
        default: break;
    }
    return 0;
}
