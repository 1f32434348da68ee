#pragma once

// The entry point of the web engine module (liborvan_web_engine.so), which canvas/web/WebEngine.cpp loads with
// dlopen the first time a web page is made: Qt WebEngine, Chromium and the OpenGL context the engine makes when
// it starts are not loaded at the app's start. The module only adapts Qt WebEngine: pages whose schemes, rules
// and scripts are the caller's functions and texts. Qt and standard types only across the boundary (the module
// links none of the app's libraries); both sides are built by the same compiler against the same Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace orvan::web {

// One answer of a private scheme: served (the body under its content type) or failed as not found.
struct SchemeAnswer {
    bool found = false;
    std::string contentType;
    std::string body;
};

struct PageScheme {
    std::string name;
    // Called on the main thread with the request's address (none when it has none) and the origin of the content
    // that asked for it ("null" for an opaque one; empty when the app itself did).
    std::function<SchemeAnswer(const std::optional<std::string>& address, const std::string& initiator)> serve;
};

struct PageScript {
    std::string name;
    std::string source;
    bool mainWorld = true;   // else the application's own world, which the page's scripts cannot reach
    bool subFrames = false;  // in every frame, else the main frame only
};

struct PageSetup {
    std::string objectName;    // the view's
    bool transparent = false;  // else the page's background is white, as a browser shows it
    bool sandboxed = false;    // full screen, playback without a gesture and clipboard access off
    std::vector<PageScheme> schemes;
    // Whether a load of `address` may go ahead; every load passes it when set (an interceptor).
    std::function<bool(const std::string& address)> mayLoad;
    // Whether a navigation to `address` goes ahead.
    std::function<bool(const std::string& address, bool isMainFrame)> acceptNavigation;
    std::vector<PageScript> scripts;  // at document creation
    // The web channel's object "orvanBridge": when `op` is set, the page reaches `op(body, id)` and
    // `event(body)` and `failed(function, message)`; Page::answer sends `answered(id, value, code)` back and
    // Page::call sends `called(function, arguments)`.
    std::function<void(const std::string& body, int id)> op;
    std::function<void(const std::string& body)> event;
    // What the page reports of a call that threw (see Page::call).
    std::function<void(const std::string& function, const std::string& message)> callFailed;
    std::function<void(bool ok)> loadFinished;
};

// A page in a web view of its own. The view is the widget; whoever shows it parents it, and hands it back
// (setParent(nullptr)) before the page goes. Main thread only.
class Page {
public:
    virtual ~Page() = default;
    virtual QWidget* widget() const = 0;
    virtual void load(const std::string& address) = 0;
    virtual void stop() = 0;
    // The result of the script in the main world when it is a string; none otherwise. Without `done` the page
    // is not asked for a result.
    virtual void runJavaScript(const std::string& script,
                               std::function<void(std::optional<std::string> text)> done) = 0;
    virtual void answer(int id, const std::string& value, const std::string& code) = 0;
    // Sends `called(function, arguments)` over the web channel (arguments: a JSON array's text).
    virtual void call(const std::string& function, const std::string& arguments) = 0;
    // The scheme of the page's address now.
    virtual std::string scheme() const = 0;
};

// The module's table of functions.
struct EngineFunctions {
    int version;
    // Registers private schemes (host syntax, secure, CORS-enabled); before the first page only.
    void (*registerSchemes)(const std::vector<std::string>& names);
    Page* (*makePage)(PageSetup setup);
    // The web channel's client script (qwebchannel.js).
    std::string (*channelScript)();
};

using EngineFunctionsFunction = const EngineFunctions* (*)();

inline constexpr const char* kEngineFunctionsSymbol = "orvan_web_engine_functions";
inline constexpr int kEngineModuleVersion = 4;

}  // namespace orvan::web
