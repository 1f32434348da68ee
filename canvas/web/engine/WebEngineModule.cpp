/*
 * Builds self-contained Qt WebEngine pages out of a caller's callbacks and offers them through one
 * exported function that returns a table. Schemes have to be registered through that table before
 * the first page is made. In a page, requests pass the interceptor and the scheme handlers,
 * navigations pass the page subclass, and script messages arrive at the channel object; these
 * forward to functions taken from the setup. Replies go back as signals of the channel object or
 * as script results. Teardown order matters, because Qt holds plain pointers between these
 * objects.
 */
#include "canvas/web/engine/WebEngineModule.h"

#include <QBuffer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace orvan::web {
namespace {

// Fully encoded, so the callbacks compare plain ASCII addresses: a space in a path reaches them as
// %20.
std::string addressOf(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

class SchemeAnswerer final : public QWebEngineUrlSchemeHandler {
public:
    SchemeAnswerer(std::function<SchemeAnswer(const std::optional<std::string>&, const std::string&)> serve,
                   QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), serve_(std::move(serve)) {}
    // The answer is computed synchronously here; only the delivery of the body is left to the
    // engine. An empty address is passed as none rather than as an empty string, while an empty
    // initiator stays an empty string.
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        const QUrl initiator = job->initiator();
        SchemeAnswer answer = serve_(url.isEmpty() ? std::nullopt : std::optional<std::string>(addressOf(url)),
                                     initiator.isEmpty() ? std::string() : addressOf(initiator));
        if (!answer.found) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The engine reads the buffer after this method has returned, so it cannot live on the
        // stack. As a child of the job it is deleted together with it, and setData gives it bytes
        // of its own, independent of the local answer.
        auto* buffer = new QBuffer(job);
        buffer->setData(QByteArray::fromStdString(answer.body));
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArray::fromStdString(answer.contentType), buffer);
    }

private:
    std::function<SchemeAnswer(const std::optional<std::string>&, const std::string&)> serve_;
};

class Interceptor final : public QWebEngineUrlRequestInterceptor {
public:
    explicit Interceptor(std::function<bool(const std::string&)> mayLoad) : mayLoad_(std::move(mayLoad)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        // The callback says what may load while Qt asks what to block, hence the negation. The
        // function is called unchecked because an interceptor is made only when mayLoad is set.
        info.block(!mayLoad_(addressOf(info.requestUrl())));
    }

private:
    std::function<bool(const std::string&)> mayLoad_;
};

// Keeps navigation to what the caller allows; no new windows, script dialogs answered silently.
class RuledPage final : public QWebEnginePage {
public:
    RuledPage(QWebEngineProfile* profile, std::function<bool(const std::string&, bool)> accept)
        : QWebEnginePage(profile, nullptr), accept_(std::move(accept)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // Without a callback every navigation is accepted, in the main frame and in subframes
        // alike.
        return accept_ ? accept_(addressOf(url), isMainFrame) : true;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    // False is what the script would get from a user pressing Cancel; the prompt below likewise
    // ends as cancelled, without touching its result string.
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    std::function<bool(const std::string&, bool)> accept_;
};

}  // namespace

// The object the page reaches over the web channel.
class ChannelObject final : public QObject {
    Q_OBJECT
public:
    // A page gets this object only when the setup has an op, so op_ is called without a check; the
    // other two functions may be empty, and their messages are then dropped.
    ChannelObject(std::function<void(const std::string&, int)> op, std::function<void(const std::string&)> event,
                  std::function<void(const std::string&, const std::string&)> callFailed)
        : op_(std::move(op)), event_(std::move(event)), callFailed_(std::move(callFailed)) {}

    using QObject::event;
    Q_INVOKABLE void op(const QString& body, int id) { op_(body.toStdString(), id); }
    // This overload would hide QObject::event(QEvent*), the virtual that Qt delivers events
    // through; the using declaration above keeps both visible.
    Q_INVOKABLE void event(const QString& body) {
        if (event_) event_(body.toStdString());
    }
    Q_INVOKABLE void failed(const QString& function, const QString& message) {
        if (callFailed_) callFailed_(function.toStdString(), message.toStdString());
    }

Q_SIGNALS:
    // The page's script receives these two signals by connecting to them through the channel; an
    // emission before it has connected is not kept for later. The id lets the script match an
    // answer to the op call that carried it.
    void answered(int id, const QString& value, const QString& code);
    void called(const QString& function, const QString& arguments);

private:
    std::function<void(const std::string&, int)> op_;
    std::function<void(const std::string&)> event_;
    std::function<void(const std::string&, const std::string&)> callFailed_;
};

namespace {

class EnginePage final : public Page {
public:
    // Everything is set up before the caller can load an address, so the first document already
    // has its rules, channel and scripts. Callbacks are moved out of the setup, so each is tested
    // before its move and must not be read from the setup afterwards.
    explicit EnginePage(PageSetup setup) {
        profile_ = std::make_unique<QWebEngineProfile>();  // no storage name: off the record
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        if (setup.mayLoad) {
            // The profile does not take ownership of the interceptor, so the page object keeps it
            // alive for as long as the profile can call it.
            interceptor_ = std::make_unique<Interceptor>(std::move(setup.mayLoad));
            profile_->setUrlRequestInterceptor(interceptor_.get());
        }
        // Installing a handler does not transfer ownership either; the profile is made its QObject
        // parent and so deletes it.
        for (PageScheme& scheme : setup.schemes)
            profile_->installUrlSchemeHandler(QByteArray::fromStdString(scheme.name),
                                              new SchemeAnswerer(std::move(scheme.serve), profile_.get()));
        auto* settings = profile_->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        // For a page that is not sandboxed these three attributes keep the engine's defaults.
        if (setup.sandboxed) {
            settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
            settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
            settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        }

        page_ = std::make_unique<RuledPage>(profile_.get(), std::move(setup.acceptNavigation));
        page_->setBackgroundColor(setup.transparent ? QColor(Qt::transparent) : QColor(Qt::white));
        if (setup.op) {
            // The channel is attached to the main world, where the page's own scripts run, so
            // those scripts can reach the object too. The event and callFailed functions have an
            // effect only together with op.
            channel_ = std::make_unique<QWebChannel>();
            object_ = std::make_unique<ChannelObject>(std::move(setup.op), std::move(setup.event),
                                                      std::move(setup.callFailed));
            channel_->registerObject(QStringLiteral("orvanBridge"), object_.get());
            page_->setWebChannel(channel_.get(), QWebEngineScript::MainWorld);
        }
        for (const PageScript& source : setup.scripts) {
            QWebEngineScript script;
            script.setName(QString::fromStdString(source.name));
            // Document creation comes before the document's own scripts run, so what is injected
            // here is in place for them; the DOM is not built yet at that moment.
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setWorldId(source.mainWorld ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld);
            script.setRunsOnSubFrames(source.subFrames);
            script.setSourceCode(QString::fromStdString(source.source));
            page_->scripts().insert(script);
        }
        if (setup.loadFinished)
            QObject::connect(page_.get(), &QWebEnginePage::loadFinished, page_.get(),
                             [done = std::move(setup.loadFinished)](bool ok) { done(ok); });

        // Made without a parent: the caller may put it under a widget, and the pointer to it is
        // therefore a QPointer. The page is no child of the view and stays owned by page_.
        view_ = new QWebEngineView();
        view_->setObjectName(QString::fromStdString(setup.objectName));
        view_->setPage(page_.get());
        view_->setContextMenuPolicy(Qt::NoContextMenu);
    }
    // The view goes before the page it shows, and the page before its channel and its profile,
    // which Qt requires to outlive it. If a parent widget has already deleted the view, the
    // QPointer is null and that step is skipped. The interceptor is released after this body, once
    // the profile that points to it is gone.
    ~EnginePage() override {
        if (view_) delete view_.data();
        page_.reset();
        channel_.reset();
        object_.reset();
        profile_.reset();
    }

    QWidget* widget() const override { return view_.data(); }
    void load(const std::string& address) override { page_->load(QUrl(QString::fromStdString(address))); }
    void stop() override { page_->triggerAction(QWebEnginePage::Stop); }
    // Results come back later through Qt. A script ending in the string "42" gives "42", while one
    // ending in the number 42, an object or undefined gives none, so structured results have to be
    // turned into text by the script. If the page is deleted with a script pending, Qt still runs
    // the callback with an invalid value; done must then not use the page.
    void runJavaScript(const std::string& script, std::function<void(std::optional<std::string>)> done) override {
        if (!done) {
            page_->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld);
            return;
        }
        page_->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld,
                             [done = std::move(done)](const QVariant& result) {
                                 if (result.typeId() == QMetaType::QString) done(result.toString().toStdString());
                                 else done(std::nullopt);
                             });
    }
    // Without a channel object, which means the setup had no op, the answer is silently dropped;
    // call does the same.
    void answer(int id, const std::string& value, const std::string& code) override {
        if (object_) Q_EMIT object_->answered(id, QString::fromStdString(value), QString::fromStdString(code));
    }
    void call(const std::string& function, const std::string& arguments) override {
        if (object_) Q_EMIT object_->called(QString::fromStdString(function), QString::fromStdString(arguments));
    }
    // Empty until the page has an address.
    std::string scheme() const override { return page_->url().scheme().toStdString(); }

private:
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<Interceptor> interceptor_;
    std::unique_ptr<RuledPage> page_;
    QPointer<QWebEngineView> view_;
    std::unique_ptr<QWebChannel> channel_;
    std::unique_ptr<ChannelObject> object_;
};

void registerSchemes(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        QWebEngineUrlScheme scheme(QByteArray::fromStdString(name));
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

// The caller owns the result and ends the page by deleting it through Page's virtual destructor.
Page* makePage(PageSetup setup) { return new EnginePage(std::move(setup)); }

// Read from the resources of Qt's web channel library; an empty text means it could not be opened.
// Pages do not get it by themselves: the caller has to include it among the setup's scripts.
std::string channelScript() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// The order of the values has to follow the fields of EngineFunctions. The functions have internal
// linkage and are reached from outside through this table.
constexpr EngineFunctions kFunctions{kEngineModuleVersion, registerSchemes, makePage, channelScript};

}  // namespace
}  // namespace orvan::web

// C linkage keeps the symbol unmangled, so it equals kEngineFunctionsSymbol, and default
// visibility exports it even if the module is built with hidden symbols. The table is static: the
// pointer needs no release, but is valid only while the module stays loaded.
extern "C" __attribute__((visibility("default"))) const orvan::web::EngineFunctions* orvan_web_engine_functions() {
    return &orvan::web::kFunctions;
}

#include "WebEngineModule.moc"
