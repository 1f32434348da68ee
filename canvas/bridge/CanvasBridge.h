#pragma once

// The canvas page's one door to the app. Operation messages ("orvan") are checked (main frame, an
// "orvan-canvas" page, an object with a text "op"), run as a task on the main loop and answered exactly once,
// with a value or one upper-snake-case code; event messages ("orvanEvents") go to the owner unanswered. The
// "fetch" operation is the request proxy: paths under "/api/v1/" within a fixed scope, sent to the account
// backend under the device token, bodies and replies in base64 and at most 32 MiB each.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/Error.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "canvas/bridge/CanvasHostDelegate.h"
#include "canvas/bridge/CanvasPreviews.h"

namespace orvan {

class HTTPTransport;

// Where a message came from, as the web view reports it.
struct CanvasMessageSource {
    bool mainFrame = true;
    std::string protocol;  // the frame origin's scheme without ":", e.g. "orvan-canvas"
};

class CanvasBridge : public std::enable_shared_from_this<CanvasBridge> {
public:
    static constexpr std::size_t bodyLimit = 32u * 1024 * 1024;

    class Failure : public Error {
    public:
        explicit Failure(std::string code) : Error("canvas bridge: " + code), code(std::move(code)) {}
        std::string code;
    };

    // What the bridge uses of the app. Absent actions do nothing.
    struct Services {
        Executor* main = nullptr;  // where operations run
        std::string backend;       // the account backend's base address
        std::shared_ptr<HTTPTransport> transport;
        std::function<Task<std::optional<std::string>>()> token;  // the device token, none while signed out
        std::function<std::optional<std::string>()> deviceID;
        std::function<void()> requestClaim;  // folder work looks for claimable work (fire and forget)
        std::function<void(std::string)> reindex;
        std::function<void(std::string)> stopIndex;
        std::function<Task<nlohmann::json>(std::string)> readContext;  // fails with CanvasHostError
        std::function<void()> signOut;
        std::function<void(const std::string&)> openURL;  // the person's browser
        std::function<void()> openFolderSettings;         // where the desktop decides which folders may be read
    };

    // (value, none) on success, (none, code) on failure.
    using Reply = std::function<void(std::optional<nlohmann::json> value, std::optional<std::string> code)>;

    CanvasBridge(std::shared_ptr<CanvasPreviews> previews, Services services);

    void setDelegate(std::weak_ptr<CanvasHostDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<CanvasPreviews>& previews() const { return previews_; }

    // A message to "orvan": answered through `reply` exactly once.
    void receive(const CanvasMessageSource& source, const nlohmann::json& body, Reply reply);
    // A message to "orvanEvents": never answered; dropped without a trace when it fails a check.
    void receiveEvent(const CanvasMessageSource& source, const nlohmann::json& body);

    Task<std::optional<nlohmann::json>> perform(std::string name, nlohmann::json arguments);
    Task<nlohmann::json> proxyRequest(nlohmann::json arguments);

    static const std::set<std::string, std::less<>>& allowedResources();
    static bool isAllowedPath(std::string_view path, std::string_view method);
    // An answer's value as the page receives it, JSON text. A proxy reply's base64 "body" (up to 43 MiB) holds
    // nothing to escape and is written as it is instead of through the escaping writer.
    static std::string replyText(const nlohmann::json& value);
    static std::string valueText(const nlohmann::json& value);
    // The reply the page gets without a token for a non-public path.
    static nlohmann::json signedOutReply();
    // "https" with no user or password.
    static bool isExternalURL(std::string_view url);

private:
    static Task<void> run(std::shared_ptr<CanvasBridge> self, std::string name, nlohmann::json body, Reply reply);
    static Task<std::optional<nlohmann::json>> performOn(std::shared_ptr<CanvasBridge> self, std::string name,
                                                         nlohmann::json arguments);
    static Task<nlohmann::json> proxyOn(std::shared_ptr<CanvasBridge> self, nlohmann::json arguments);

    std::weak_ptr<CanvasHostDelegate> delegate_;
    std::shared_ptr<CanvasPreviews> previews_;
    Services services_;
};

}  // namespace orvan
