#include "canvas/web/CanvasWebView.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "canvas/bridge/CanvasFiles.h"
#include "canvas/bridge/CanvasRules.h"
#include "canvas/web/SchemeHandlers.h"

namespace orvan {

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

nlohmann::json jsonOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) return value.toString().toStdString();
    return nullptr;
}

QWebEngineScript documentScript(const char* name, const std::string& source) {
    QWebEngineScript script;
    script.setName(QString::fromLatin1(name));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromStdString(source));
    return script;
}

// The page: keeps main-frame navigation on the page's own files and answers script dialogs silently.
class CanvasPage final : public QWebEnginePage {
public:
    CanvasPage(QWebEngineProfile* profile, std::function<void(const std::string&)> openURL, QObject* parent)
        : QWebEnginePage(profile, parent), openURL_(std::move(openURL)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
        switch (canvasNavigation(address, isMainFrame)) {
            case CanvasNavigation::allow: return true;
            case CanvasNavigation::openInBrowser:
                if (openURL_) openURL_(address);
                return false;
            case CanvasNavigation::cancel: return false;
        }
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    std::function<void(const std::string&)> openURL_;
};

}  // namespace

// The object the page reaches over the web channel.
class CanvasChannelObject final : public QObject {
    Q_OBJECT
public:
    CanvasChannelObject(std::shared_ptr<CanvasBridge> bridge, QWebEnginePage* page)
        : bridge_(std::move(bridge)), page_(page) {}

    Q_INVOKABLE void op(const QString& body, int id) {
        QPointer<CanvasChannelObject> self(this);
        bridge_->receive(
            source(), parse(body), [self, id](std::optional<nlohmann::json> value, std::optional<std::string> code) {
                if (!self) return;
                Q_EMIT self->answered(id, value ? QString::fromStdString(CanvasBridge::replyText(*value)) : QString(),
                                      code ? QString::fromStdString(*code) : QString());
            });
    }
    Q_INVOKABLE void event(const QString& body) { bridge_->receiveEvent(source(), parse(body)); }

Q_SIGNALS:
    void answered(int id, const QString& value, const QString& code);

private:
    static nlohmann::json parse(const QString& body) {
        auto value = nlohmann::json::parse(body.toStdString(), nullptr, false);
        return value.is_discarded() ? nlohmann::json() : value;
    }
    // Only the page's main frame holds the shim, so every message comes from it; its address says whether it
    // is still the canvas page.
    CanvasMessageSource source() const { return {true, page_ ? page_->url().scheme().toStdString() : std::string()}; }

    std::shared_ptr<CanvasBridge> bridge_;
    QPointer<QWebEnginePage> page_;
};

struct CanvasWebView::Impl {
    std::shared_ptr<CanvasPreviews> previews = std::make_shared<CanvasPreviews>();
    std::shared_ptr<CanvasBridge> bridge;
    CanvasFiles files;
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<CanvasPage> page;
    QPointer<QWebEngineView> view;
    std::unique_ptr<QWebChannel> channel;
    std::unique_ptr<CanvasChannelObject> object;
    std::unique_ptr<CanvasHostCalls> calls;

    explicit Impl(std::filesystem::path root) : files(std::move(root)) {}
    ~Impl() {
        if (view) delete view.data();
        page.reset();
        channel.reset();
        object.reset();
        profile.reset();
    }
};

CanvasWebView::CanvasWebView(std::filesystem::path root, CanvasBoot boot, std::weak_ptr<CanvasHostDelegate> delegate,
                             CanvasBridge::Services services)
    : impl_(std::make_unique<Impl>(std::move(root))) {
    Impl& d = *impl_;
    auto openURL = services.openURL;
    d.bridge = std::make_shared<CanvasBridge>(d.previews, std::move(services));
    d.bridge->setDelegate(std::move(delegate));

    d.profile = std::make_unique<QWebEngineProfile>();  // no storage name: off the record
    d.profile->setHttpCacheType(QWebEngineProfile::NoCache);
    d.profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    d.profile->installUrlSchemeHandler(
        QByteArray(CanvasFiles::scheme.data()),
        new SchemeAnswerer([files = d.files](const std::optional<std::string>& url) { return files.serve(url); },
                           d.profile.get()));
    std::weak_ptr<CanvasPreviews> previews = d.previews;
    d.profile->installUrlSchemeHandler(QByteArray(CanvasPreviews::scheme.data()),
                                       new SchemeAnswerer(
                                           [previews](const std::optional<std::string>& url) {
                                               if (auto store = previews.lock()) return store->serve(url);
                                               return CanvasPreviews().serve(url);
                                           },
                                           d.profile.get()));
    d.profile->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    d.profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    d.profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    d.page = std::make_unique<CanvasPage>(d.profile.get(), openURL, nullptr);
    d.page->setBackgroundColor(Qt::transparent);
    d.channel = std::make_unique<QWebChannel>();
    d.object = std::make_unique<CanvasChannelObject>(d.bridge, d.page.get());
    d.channel->registerObject(QStringLiteral("orvanBridge"), d.object.get());
    d.page->setWebChannel(d.channel.get(), QWebEngineScript::MainWorld);

    auto& scripts = d.page->scripts();
    scripts.insert(documentScript("orvan-boot", boot.script()));
    scripts.insert(documentScript("orvan-shim", shimScript()));
    scripts.insert(documentScript("orvan-console", consoleHookScript()));

    QPointer<CanvasPage> page = d.page.get();
    d.calls =
        std::make_unique<CanvasHostCalls>([page](std::string script, std::function<void(const nlohmann::json&)> done) {
            if (!page) return;
            page->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld,
                                [done = std::move(done)](const QVariant& result) { done(jsonOf(result)); });
        });

    d.view = new QWebEngineView();
    d.view->setObjectName(QStringLiteral("canvasWebView"));
    d.view->setPage(d.page.get());
    d.view->setContextMenuPolicy(Qt::NoContextMenu);
    d.page->load(QUrl(QString::fromLatin1(CanvasFiles::hostPage.data())));
}

CanvasWebView::~CanvasWebView() { impl_->previews->clear(); }

QWidget* CanvasWebView::widget() const { return impl_->view.data(); }

void CanvasWebView::callHost(const std::string& function, CanvasHostCalls::Arguments arguments) {
    impl_->calls->call(function, std::move(arguments));
}
void CanvasWebView::deliverEvent(std::int64_t cursor, const std::string& kind, const std::string& data) {
    impl_->calls->deliverEvent(cursor, kind, data);
}
void CanvasWebView::markReady() { impl_->calls->markReady(); }
void CanvasWebView::showReader(const std::string& slug, const std::optional<std::string>& open) {
    callHost("showReader", {{"slug", slug}, {"open", open ? nlohmann::json(*open) : nlohmann::json(nullptr)}});
}
void CanvasWebView::setStill(bool still) { impl_->calls->setStill(still); }
bool CanvasWebView::ready() const { return impl_->calls->ready(); }
CanvasPreviews& CanvasWebView::previews() const { return *impl_->previews; }
const std::shared_ptr<CanvasBridge>& CanvasWebView::bridge() const { return impl_->bridge; }
void CanvasWebView::setOnConsole(std::function<void(const std::string&)> onConsole) {
    impl_->calls->onConsole = std::move(onConsole);
}

std::string CanvasWebView::shimScript() {
    static const std::string script = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        std::string channel;
        if (file.open(QIODevice::ReadOnly)) channel = file.readAll().toStdString();
        return "(function() {\n" + channel + R"JS(
if (location.protocol !== "orvan-canvas:" || window !== window.top) return;
var bridge = null, waiting = [], pending = {}, next = 1;
function later(send) { if (bridge) send(); else waiting.push(send); }
new QWebChannel(qt.webChannelTransport, function(channel) {
  bridge = channel.objects.orvanBridge;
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

#include "CanvasWebView.moc"
