// OrvanAPIError decoding of a failed reply: any status, body and headers (Retry-After among them) decode
// without failing, and the decoded error's details read back.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "core/service/OrvanAPIError.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    if (size < 3) return 0;
    // Two bytes of status, one byte for how much of the rest is the Retry-After value, then the body.
    const std::int64_t status = static_cast<std::int64_t>((data[0] << 8) | data[1]) - 200;
    const std::size_t headerLength = std::min<std::size_t>(data[2], size - 3);
    const std::string_view retryAfter = fuzz::text(data + 3, headerLength);
    const Bytes body(data + 3 + headerLength, data + size);

    (void)parseRetryAfterSeconds(retryAfter);
    const std::map<std::string, std::string> headers{{"retry-after", std::string(retryAfter)},
                                                     {"X-Request-ID", std::string(retryAfter)}};
    const OrvanAPIError error = OrvanAPIError::decode(status, body, headers);
    (void)error.what();
    for (const char* key : {"code", "message", "limit", "", "retry_after"}) (void)error.detail(key);
    const OrvanAPIError plain = OrvanAPIError::decode(status, body, std::map<std::string, std::string>{});
    (void)plain.what();
    return 0;
}
