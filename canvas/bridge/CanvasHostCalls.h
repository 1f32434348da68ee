#pragma once

// The app's calls into the canvas page (functions of `window.orvanHost`), held until the page says "ready",
// the page's still mode and the delivery of account events. A call goes to the page as its function's name and
// its arguments written once as a JSON array (`send`), which the page's side of the web channel applies; what
// a call threw comes back through `failed`. The still mode is a script (`run`). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvan {

class CanvasHostCalls {
public:
    using Arguments = std::vector<std::pair<std::string, nlohmann::json>>;
    // A call's arguments as the page receives them: a JSON array's text, written once and shared by every page
    // it goes to (a progress push carries kilobytes into every page twenty times a second).
    using Written = std::shared_ptr<const std::string>;
    using Send = std::function<void(const std::string& function, const Written& arguments)>;
    using Run = std::function<void(const std::string& script)>;

    struct Call {
        std::string function;
        Written arguments;
    };

    CanvasHostCalls(Send send, Run run) : send_(std::move(send)), run_(std::move(run)) {}

    // The arguments in their order, a name given twice taking its later value in the place of its first.
    static Written write(const Arguments& arguments);
    // A call's one argument, written where it is (the list of arguments above would copy it).
    static Written writeOne(const nlohmann::json& value);

    // Calls `window.orvanHost.<function>(...)` with the arguments as positional parameters, or queues the call
    // until ready. While queued, a push of state (progress, folder states, appearance, session, device id,
    // offers) keeps only its newest value, in the place of its first call; other calls keep their order.
    void call(const std::string& function, const Arguments& arguments);
    void callWritten(const std::string& function, Written arguments);
    // Marks the page ready, replays the queue oldest first, then applies the still flag (again for a page that
    // loaded anew).
    void markReady();
    void setStill(bool still);
    // Hands an account event to the page when it is ready; dropped otherwise, and when `data` is not JSON.
    void deliverEvent(std::int64_t cursor, const std::string& kind, const std::string& data);
    // The page's report of a call that threw: "host call <function> failed: <message>" to `onConsole`.
    void failed(const std::string& function, const std::string& message) const;

    bool ready() const { return ready_; }
    bool still() const { return still_; }
    const std::vector<Call>& pending() const { return pending_; }
    std::function<void(const std::string&)> onConsole;

    static bool coalesces(std::string_view function);
    static std::string stillScript(bool still);

private:
    void applyStill();

    Send send_;
    Run run_;
    bool ready_ = false;
    bool still_ = false;
    std::vector<Call> pending_;
};

}  // namespace orvan
