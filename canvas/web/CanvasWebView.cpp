/*
 * Puts the canvas page in a web view and carries messages between it and the app. A message from
 * the page goes through the shim script to the op or event callback and on to CanvasBridge; an
 * op's answer returns to the promise waiting under the same number. Calls the other way pass
 * through CanvasHostCalls to the page's window.orvanHost. Two schemes feed the view, one with the
 * page's files and one with previews. Answers can arrive after the view is gone, so callbacks that
 * use Impl check the weak `alive` first.
 */
#include "canvas/web/CanvasWebView.h"

#include <QPointer>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/Json.h"
#include "canvas/bridge/CanvasFiles.h"
#include "canvas/bridge/CanvasRules.h"
#include "canvas/web/SchemeHandlers.h"
#include "canvas/web/WebEngine.h"

namespace orvan {

// Chromium does not run as root with its sandbox on, so root is refused unless the environment
// turns the sandbox off by either of two variables. No value means no refusal; otherwise the text
// is worded for the person.
std::optional<std::string> webEngineRefusal() {
    if (::geteuid() != 0) return std::nullopt;
    if (const char* off = std::getenv("QTWEBENGINE_DISABLE_SANDBOX"); off != nullptr && *off != '\0')
        return std::nullopt;
    if (const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
        flags != nullptr && std::string_view(flags).find("--no-sandbox") != std::string_view::npos)
        return std::nullopt;
    return "Web pages don't open while Orvan runs as root. Start Orvan as your own user.";
}

namespace {

// The page's text, depth checked; null when it does not read.
nlohmann::json parseBody(const std::string& body) { return tryParseJson(body).value_or(nlohmann::json()); }

}  // namespace

struct CanvasWebView::Impl {
    std::shared_ptr<CanvasPreviews> previews = std::make_shared<CanvasPreviews>();
    std::shared_ptr<CanvasBridge> bridge;
    CanvasFiles files;
    std::unique_ptr<web::Page> page;
    std::unique_ptr<CanvasHostCalls> calls;
    // Whether the page (and so this view) still lives, for answers that come after it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    explicit Impl(std::filesystem::path root) : files(std::move(root)) {}
    // `alive` goes first, so a callback that runs while the page is torn down finds it expired.
    // The page goes next, ahead of the objects its callbacks use; member order alone would destroy
    // `calls` before it.
    ~Impl() {
        alive.reset();
        page.reset();
    }
    // Only the page's main frame holds the shim, so every message comes from it; its address says whether it
    // is still the canvas page.
    CanvasMessageSource source() const { return {true, page ? page->scheme() : std::string()}; }
};

CanvasWebView::CanvasWebView(std::filesystem::path root, CanvasBoot boot, std::weak_ptr<CanvasHostDelegate> delegate,
                             CanvasBridge::Services services)
    : impl_(std::make_unique<Impl>(std::move(root))) {
    Impl& d = *impl_;
    // Copied before `services` is moved into the bridge, since the navigation rule below needs it
    // too.
    auto openURL = services.openURL;
    d.bridge = std::make_shared<CanvasBridge>(d.previews, std::move(services));
    d.bridge->setDelegate(std::move(delegate));

    web::PageSetup setup;
    setup.objectName = "canvasWebView";
    setup.transparent = true;
    setup.schemes.push_back({std::string(CanvasFiles::scheme),
                             [files = d.files](const std::optional<std::string>& url, const std::string&) {
                                 return schemeAnswerOf(files.serve(url));
                             }});
    // Held weakly, so the handler doesn't keep the previews alive. Once they are gone an empty
    // store answers, and the request still gets a reply.
    std::weak_ptr<CanvasPreviews> previews = d.previews;
    setup.schemes.push_back({std::string(CanvasPreviews::scheme),
                             [previews](const std::optional<std::string>& url, const std::string& initiator) {
                                 if (auto store = previews.lock()) return schemeAnswerOf(store->serve(url), initiator);
                                 return schemeAnswerOf(CanvasPreviews().serve(url), initiator);
                             }});
    // Main-frame navigation stays on the page's own files; https links go to the browser.
    setup.acceptNavigation = [openURL](const std::string& address, bool isMainFrame) {
        // False keeps the view where it is. A link for the browser goes to openURL when there is
        // one, and the view stays put either way.
        switch (canvasNavigation(address, isMainFrame)) {
            case CanvasNavigation::allow: return true;
            case CanvasNavigation::openInBrowser:
                if (openURL) openURL(address);
                return false;
            case CanvasNavigation::cancel: return false;
        }
        return false;
    };
    // The console hook reports through window.orvanEvents, which the shim defines, so the shim is
    // listed before it.
    setup.scripts = {
        {"orvan-boot", boot.script()}, {"orvan-shim", shimScript()}, {"orvan-console", consoleHookScript()}};
    // Impl sits on the heap behind impl_, so this address holds for as long as `alive` does.
    Impl* self = &d;
    std::weak_ptr<bool> alive = d.alive;
    setup.op = [self, alive](const std::string& body, int id) {
        if (alive.expired()) return;
        std::weak_ptr<bool> still = alive;
        // The bridge may answer later, so view and page are checked again then. The id goes back
        // unchanged: for message 3, a value resolves promise 3, a code rejects it, and neither
        // resolves it to undefined.
        self->bridge->receive(self->source(), parseBody(body),
                              [self, still, id](std::optional<nlohmann::json> value, std::optional<std::string> code) {
                                  if (still.expired() || !self->page) return;
                                  self->page->answer(id, value ? CanvasBridge::replyText(*value) : std::string(),
                                                     code ? *code : std::string());
                              });
    };
    setup.event = [self, alive](const std::string& body) {
        if (alive.expired()) return;
        self->bridge->receiveEvent(self->source(), parseBody(body));
    };
    setup.callFailed = [self, alive](const std::string& function, const std::string& message) {
        // `calls` is made only after the page, hence the second check.
        if (!alive.expired() && self->calls) self->calls->failed(function, message);
    };
    d.page = makeWebPage(std::move(setup));

    d.calls = std::make_unique<CanvasHostCalls>(
        [self, alive](const std::string& function, const CanvasHostCalls::Written& arguments) {
            if (!alive.expired() && self->page) self->page->call(function, *arguments);
        },
        [self, alive](const std::string& script) {
            if (!alive.expired() && self->page) self->page->runJavaScript(script, {});
        });
    // Loaded last, so the page's first message finds the callbacks and `calls` in place.
    d.page->load(std::string(CanvasFiles::hostPage));
}

// The bridge shares the previews, and whoever copies the pointer from bridge() can keep it longer
// than the view, so they are cleared here and not left to their last owner.
CanvasWebView::~CanvasWebView() { impl_->previews->clear(); }

QWidget* CanvasWebView::widget() const { return impl_->page->widget(); }

void CanvasWebView::callHost(const std::string& function, const CanvasHostCalls::Arguments& arguments) {
    impl_->calls->call(function, arguments);
}
void CanvasWebView::callHostWritten(const std::string& function, CanvasHostCalls::Written arguments) {
    impl_->calls->callWritten(function, std::move(arguments));
}
void CanvasWebView::deliverEvent(std::int64_t cursor, const std::string& kind, const std::string& data) {
    impl_->calls->deliverEvent(cursor, kind, data);
}
void CanvasWebView::markReady() { impl_->calls->markReady(); }
void CanvasWebView::showReader(const std::string& slug, const std::optional<std::string>& open) {
    // A missing `open` is sent as an explicit null, so the page gets the same keys each time.
    callHost("showReader", {{"slug", slug}, {"open", open ? nlohmann::json(*open) : nlohmann::json(nullptr)}});
}
void CanvasWebView::setStill(bool still) { impl_->calls->setStill(still); }
bool CanvasWebView::ready() const { return impl_->calls->ready(); }
CanvasPreviews& CanvasWebView::previews() const { return *impl_->previews; }
const std::shared_ptr<CanvasBridge>& CanvasWebView::bridge() const { return impl_->bridge; }
void CanvasWebView::setOnConsole(std::function<void(const std::string&)> onConsole) {
    impl_->calls->onConsole = std::move(onConsole);
}

// Gives the page two frozen objects: orvan, whose messages get an answer, and orvanEvents, whose
// messages don't. A message becomes text at once but waits in a list until the channel is
// connected; the list is then sent in order. The first op gets number 1; when `answered` brings 1
// back, its entry is removed and its promise settled, so a second answer to it does nothing. What
// can't be written as JSON is sent as "null".
std::string CanvasWebView::shimScript() {
    static const std::string script = [] {
        const std::string channel = webEngine().channelScript();
        // The channel script goes inside the shim's function, so what it declares there stays out
        // of the page's global names. The test after it ends the shim in frames and on other
        // schemes, which get neither object.
        return "(function() {\n" + channel + R"JS(
if (location.protocol !== "orvan-canvas:" || window !== window.top) return;
var bridge = null, waiting = [], pending = {}, next = 1;
function later(send) { if (bridge) send(); else waiting.push(send); }
new QWebChannel(qt.webChannelTransport, function(channel) {
  bridge = channel.objects.orvanBridge;
  bridge.called.connect(function(name, args) {
    var host = window.orvanHost;
    if (!host) return;
    try { host[name].apply(host, JSON.parse(args)); }
    catch (e) { bridge.failed(name, String(e && e.message !== undefined ? e.message : e).slice(0, 2000)); }
  });
  bridge.answered.connect(function(id, value, code) {
    var entry = pending[id];
    delete pending[id];
    if (!entry) return;
    if (code) entry.reject(new Error(code));
    else entry.resolve(value ? JSON.parse(value) : undefined);
  });
  var sends = waiting; waiting = [];
  sends.forEach(function(send) { send(); });
});
var text = function(message) { try { return JSON.stringify(message); } catch (e) { return "null"; } };
Object.defineProperty(window, "orvan", { value: Object.freeze({ postMessage: function(message) {
  return new Promise(function(resolve, reject) {
    var id = next++;
    pending[id] = { resolve: resolve, reject: reject };
    var body = text(message);
    later(function() { bridge.op(body, id); });
  });
} }) });
Object.defineProperty(window, "orvanEvents", { value: Object.freeze({ postMessage: function(message) {
  var body = text(message);
  later(function() { bridge.event(body); });
} }) });
})();
)JS";
    }();
    return script;
}

// Reports console errors, uncaught exceptions and unhandled rejections as events, each text cut to
// 2000 characters. The earlier console.error still runs. A failure to report is swallowed, because
// an exception thrown here would itself become an error to report.
std::string CanvasWebView::consoleHookScript() {
    return R"JS((function() {
function tell(text) {
  try { window.orvanEvents.postMessage({ event: "console", message: String(text).slice(0, 2000) }); } catch (e) {}
}
var previous = console.error;
console.error = function() {
  tell(Array.prototype.map.call(arguments, function(a) { return String(a); }).join(" "));
  return previous.apply(console, arguments);
};
window.addEventListener("error", function(e) { tell(e.message + " @ " + e.filename + ":" + e.lineno); });
window.addEventListener("unhandledrejection", function(e) {
  var r = e.reason;
  tell("unhandled: " + (r && r.message !== undefined ? r.message : r));
});
})();)JS";
}

}  // namespace orvan
