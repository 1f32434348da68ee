#pragma once

// The app's calls into the canvas page (functions of `window.orvanHost`), held until the page says "ready",
// the page's still mode and the delivery of account events. The scripts go to the web view through `run`,
// which hands back what the script returned (a text names a failure). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvan {

class CanvasHostCalls {
public:
    using Arguments = std::vector<std::pair<std::string, nlohmann::json>>;
    // Runs a script in the page's main frame and calls back with its result (null when it returned nothing).
    using Run = std::function<void(std::string script, std::function<void(const nlohmann::json& result)> done)>;

    struct Call {
        std::string function;
        Arguments arguments;
        bool operator==(const Call&) const = default;
    };

    explicit CanvasHostCalls(Run run) : run_(std::move(run)) {}

    // Calls `window.orvanHost.<function>(...)` with the arguments as positional parameters, or queues the call
    // until ready. While queued, a push of state (progress, folder states, appearance, session, device id,
    // offers) keeps only its newest value, in the place of its first call; other calls keep their order.
    void call(const std::string& function, Arguments arguments);
    // Marks the page ready (once), replays the queue oldest first, then applies the still flag.
    void markReady();
    void setStill(bool still);
    // Hands an account event to the page when it is ready; dropped otherwise.
    void deliverEvent(std::int64_t cursor, const std::string& kind, const std::string& data);

    bool ready() const { return ready_; }
    bool still() const { return still_; }
    const std::vector<Call>& pending() const { return pending_; }
    // Reports of failed calls ("host call <name> failed: <description>").
    std::function<void(const std::string&)> onConsole;

    static bool coalesces(std::string_view function);
    static std::string callScript(const std::string& function, const Arguments& arguments);
    static std::string stillScript(bool still);
    static std::string eventScript(std::int64_t cursor, const std::string& kind, const std::string& data);

private:
    void send(const Call& call);
    void applyStill();

    Run run_;
    bool ready_ = false;
    bool still_ = false;
    std::vector<Call> pending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvan
