/*
 * Supplies the runner's production services. production_services fills in the functions, and the
 * runner calls connect to get a Platform for a base address. That Platform splits each JSON
 * request into messages and options, then has its Providers client stream the events to the
 * caller's function.
 */
#include "worker/platform_client.h"

#include "worker/ai/providers.h"
#include "worker/ai/walkthrough_outline.h"
#include "worker/errors.h"
#include "worker/investigation.h"

namespace orvan::worker {

namespace {

// The messages leave through the reference because the client takes them apart from the options.
EventsOptions options_of(const Value& request, nlohmann::json& messages) {
    if (!request.is_object() || !request.contains("messages")) throw WorkerError("UNSUPPORTED_WORK");
    EventsOptions options;
    for (const auto& [name, value] : request.items()) {
        if (name == "messages" && value.is_array()) {
            messages = value;
        } else if (name == "system" && value.is_string()) {
            options.system = value.get<std::string>();
        } else if (name == "effort" && (value.is_string() || value.is_null())) {
            // Null clears the effort, whereas a null max_tokens, output_schema or images leaves
            // the option at its default.
            options.effort = value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
        } else if (name == "max_tokens" && (value.is_number_integer() || value.is_null())) {
            if (!value.is_null()) options.max_tokens = value.get<std::int64_t>();
        } else if (name == "output_schema") {
            if (!value.is_null()) options.output_schema = nlohmann::json(value);
        } else if (name == "search" && value.is_boolean()) {
            options.search = value.get<bool>();
        } else if (name == "images") {
            if (!value.is_null()) options.images = nlohmann::json(value);
        } else {
            // Wrong types end here as well as unknown names, since the branches above test both:
            // max_tokens "many" matches none of them. Failing keeps a member from being dropped
            // silently.
            throw WorkerError("UNSUPPORTED_WORK");
        }
    }
    return options;
}

class HttpPlatform final : public Platform {
public:
    explicit HttpPlatform(std::string base) : client_(std::move(base)) {}

    void events(const std::string&, Access& access, const std::string& model, const Value& request,
                const std::function<bool(const StreamEvent&)>& each) override {
        nlohmann::json messages;
        // Converted before the client is called, so a refused request sends nothing.
        const EventsOptions options = options_of(request, messages);
        client_.events(access, model, messages, options, each);
    }

private:
    Providers client_;
};

}  // namespace

std::shared_ptr<Platform> http_platform(const std::string& base) { return std::make_shared<HttpPlatform>(base); }

bool outline_ok(const std::string& text, const Value& section_count) {
    std::optional<int> count;
    // count stays empty for "auto", which leaves the number of sections open to the validator.
    if (section_count.is_number_integer()) count = section_count.get<int>();
    else if (section_count != "auto") return false;
    try {
        validate_outline(text, count);
        return true;
    } catch (const ProviderError&) {
        return false;
    }
}

Services production_services() {
    Services services;
    services.connect = http_platform;
    services.outline_ok = outline_ok;
    services.investigate = [](const Investigation& question) { return investigate(question); };
    return services;
}

}  // namespace orvan::worker
