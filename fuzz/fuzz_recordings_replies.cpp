// The readers of the recordings service's replies and of the account's sharing replies: the first byte picks
// the reader, the rest is the reply body. Each reader gives a value or nothing, or throws one of its errors;
// none may crash, however deep or broken the body. The home's action items read item by item as the parser
// reaches them must read as the whole parsed body does.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "base/Json.h"
#include "core/jobs/DeliverySteps.h"
#include "fuzz/FuzzInput.h"
#include "recordings/service/HomeRecords.h"
#include "recordings/service/LibraryRecords.h"
#include "recordings/service/NativeLoginProof.h"
#include "recordings/service/ServiceCapabilities.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/service/ServiceError.h"
#include "recordings/service/ServiceReply.h"
#include "recordings/service/SharingReplies.h"
#include "recordings/service/UploadRecords.h"

namespace {

using namespace orvan;

template <class T>
std::optional<T> decode(const Bytes& body) {
    try {
        return decodeServiceBody<T>(body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Bytes body(data + 1, data + size);
    switch (data[0] % 28) {
        case 0: {
            const auto policy = SharingReplies::policy(body);
            const auto parsed = tryParseJson(body);
            ORVAN_FUZZ_CHECK(!policy || (parsed && parsed->is_object()));
            break;
        }
        case 1: {
            const auto links = SharingReplies::links(body);
            ORVAN_FUZZ_CHECK(!links || links->count >= 0);
            break;
        }
        case 2: {
            const auto hooks = SharingReplies::hooks(body);
            ORVAN_FUZZ_CHECK(!hooks || hooks->count >= 0);
            break;
        }
        case 3: (void)SharingReplies::defaults(body); break;
        case 4: (void)DeliverySteps::Server::fromRecordingReply(body); break;
        case 5: (void)ServiceError::code(body); break;
        case 6: (void)ServiceError::laneCode(body); break;
        case 7: (void)ServiceError::authorizationFailure(body); break;
        case 8: {
            // Read item by item or from the whole parsed body: the same page, or an error both ways.
            const auto streamed = decode<HomeActionItemsPage>(body);
            std::optional<HomeActionItemsPage> whole;
            try {
                whole = jsonDecode<HomeActionItemsPage>(parseJson(body));
            } catch (const std::exception&) {}
            ORVAN_FUZZ_CHECK(streamed == whole);
            break;
        }
        case 9: (void)decode<DecisionsPage>(body); break;
        case 10: (void)decode<HomeSummary>(body); break;
        case 11: (void)decode<MeetingInsights>(body); break;
        case 12: (void)decode<WeeklyRecap>(body); break;
        case 13: (void)decode<std::vector<ServerRecording>>(body); break;
        case 14: (void)decode<ServerRecording>(body); break;
        case 15: (void)decode<ServerTranscriptPage>(body); break;
        case 16: (void)decode<MeetingGlance>(body); break;
        case 17: (void)decode<std::vector<RecordingPerson>>(body); break;
        case 18: (void)decode<RecordingDeletionImpact>(body); break;
        case 19: (void)decode<RemoteRecording>(body); break;
        case 20: (void)decode<RangeReceipt>(body); break;
        case 21: (void)decode<RemoteCoverage>(body); break;
        case 22: (void)decode<LiveCheckpointReceipt>(body); break;
        case 23: (void)decode<SealReceipt>(body); break;
        case 24: (void)decode<ServiceCapabilities>(body); break;
        case 25: (void)decode<EntitlementResponse>(body); break;
        case 26: (void)decode<DeviceLogin>(body); break;
        case 27: {
            (void)decode<ServiceClient::RetryReceipt>(body);
            (void)decode<ServiceClient::BrowserHandoff>(body);
            break;
        }
        default: break;
    }
    return 0;
}
