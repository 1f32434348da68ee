#pragma once

// The client of the account platform's AI interface: model listing, AI operations started under an
// idempotency key and followed through their event stream until the platform says it has caught up, image
// results, and the platform's failures as ProviderError. It holds no credential of its own: every call takes
// the access the app handed over for the current step and sends its token as a bearer token.
//
// Streams are delivered to an EventSink as they arrive; a sink returning false stops reading, which closes
// the stream's connection. The calls block; waits go through the injected clock and sleep.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/Error.h"
#include "worker/ai/access.h"
#include "worker/ai/stream_event.h"

namespace orvan::worker {

class HttpClient;
class TransportError;

inline constexpr std::string_view kOperationFeature = "canvas";
inline constexpr std::string_view kSourcePrefix = "orvan:canvas:run:";

// "Invalid platform address".
class PlatformAddressError : public Error {
public:
    PlatformAddressError() : Error("Invalid platform address") {}
};

// The built-in address when `value` is missing or empty; otherwise https, or http to "127.0.0.1" or
// "localhost", without user information or query, with trailing "/" removed. Throws PlatformAddressError.
std::string platform_base(const std::optional<std::string>& value);

using EventSink = std::function<bool(const StreamEvent&)>;

// What a text read makes of a "completion" event that says the model ran out of output tokens: throws
// "output_incomplete" with the detail stop_reason "max_output_tokens". Any other event passes.
void check_output_complete(const StreamEvent& event);

struct EventsOptions {
    std::string system;
    std::optional<std::string> effort = std::string("medium");
    std::optional<std::int64_t> max_tokens;
    std::optional<nlohmann::json> output_schema;
    bool search = false;
    std::optional<nlohmann::json> images;
};

struct ProvidersEnvironment {
    HttpClient* http = nullptr;         // the shared client when null
    std::function<double()> now;        // monotonic seconds; the steady clock when empty
    std::function<void(double)> sleep;  // seconds; a real sleep when empty
};

class Providers {
public:
    using Environment = ProvidersEnvironment;

    explicit Providers(std::string base, Environment environment = {});

    std::pair<std::string, std::string> headers(const Access& access) const;
    // Passes a 2xx reply; otherwise throws the ProviderError its body describes.
    static void check(long status, std::string_view body);
    nlohmann::json request(const Access& access, std::string_view method, std::string_view path,
                           const std::optional<nlohmann::json>& body = std::nullopt);

    nlohmann::json catalogue(const Access& access, bool force = false);
    nlohmann::json discover(const Access& access);
    static nlohmann::json model_record(const nlohmann::json& row);
    nlohmann::json visibility(const Access& access, std::string_view model, bool hidden);
    nlohmann::json model(const Access& access, std::string_view model, std::string_view kind,
                         const std::vector<std::string>& required = {});

    // Each returns false when the sink stopped the stream early.
    bool follow(Access& access, const std::string& operation_id, std::optional<std::string> after,
                const EventSink& sink);
    static bool completion(const nlohmann::json& snapshot, const EventSink& sink);
    bool operation(Access& access, std::string_view path, const nlohmann::json& payload, const EventSink& sink);
    bool image_result(const Access& access, const std::string& operation_id, const EventSink& sink);
    bool events(Access& access, std::string_view model, const nlohmann::json& messages, const EventsOptions& options,
                const EventSink& sink);
    // The answer's text pieces; throws "output_incomplete" when the model ran out of output tokens.
    bool text(Access& access, std::string_view model, const nlohmann::json& messages, const EventsOptions& options,
              const std::function<bool(std::string_view)>& on_text);
    bool research(Access& access, const nlohmann::json& messages, std::string_view processor, const EventSink& sink);
    // The first image's bytes and media type.
    std::pair<Bytes, std::string> image(Access& access, std::string_view model, std::string_view prompt);

private:
    nlohmann::json call(const Access& access, std::string_view method, const std::string& path,
                        const std::optional<nlohmann::json>& body,
                        std::vector<std::pair<std::string, std::string>> extra = {});
    double now() const;
    void sleep(double seconds) const;

    std::string base_;
    HttpClient* http_;
    Environment environment_;
};

}  // namespace orvan::worker
