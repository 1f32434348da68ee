#include "canvas/web/SandboxedPage.h"
#include "canvas/web/CanvasWebView.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "canvas/bridge/CanvasPreviews.h"
#include "canvas/bridge/CanvasRules.h"
#include "canvas/web/SchemeHandlers.h"

namespace orvan {

namespace {

// Every load of a made page passes the no-network rules first.
class NoNetwork final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        info.block(!madeFileMayLoad(info.requestUrl().toString(QUrl::FullyEncoded).toStdString()));
    }
};

class MadePage final : public QWebEnginePage {
public:
    MadePage(QWebEngineProfile* profile, SandboxedPage& owner, const std::optional<std::string>& address,
             const bool& loaded)
        : QWebEnginePage(profile, nullptr), address_(address), loaded_(loaded) {
        (void)owner;
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return isMainFrame && !loaded_ && address_ && url.toString(QUrl::FullyEncoded).toStdString() == *address_;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    const std::optional<std::string>& address_;
    const bool& loaded_;
};

const char* kLinkBlocker = R"JS((function() {
function stop(e) {
  var t = e.target;
  if (t && t.closest && t.closest("a[href], area[href]")) { e.preventDefault(); e.stopImmediatePropagation(); }
}
window.addEventListener("click", stop, true);
window.addEventListener("auxclick", stop, true);
})();)JS";

}  // namespace

struct SandboxedPage::Impl {
    std::shared_ptr<CanvasPreviews> previews = std::make_shared<CanvasPreviews>();
    std::optional<std::string> address;
    bool loaded = false;
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<NoNetwork> interceptor;
    std::unique_ptr<MadePage> page;
    QPointer<QWebEngineView> view;
    ~Impl() {
        if (view) delete view.data();
        page.reset();
        profile.reset();
    }
};

SandboxedPage::SandboxedPage() : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.profile = std::make_unique<QWebEngineProfile>();
    d.profile->setHttpCacheType(QWebEngineProfile::NoCache);
    d.profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    d.interceptor = std::make_unique<NoNetwork>();
    d.profile->setUrlRequestInterceptor(d.interceptor.get());
    std::weak_ptr<CanvasPreviews> previews = d.previews;
    d.profile->installUrlSchemeHandler(QByteArray(CanvasPreviews::scheme.data()),
                                       new SchemeAnswerer(
                                           [previews](const std::optional<std::string>& url) {
                                               if (auto store = previews.lock()) return store->serve(url);
                                               return CanvasPreviews().serve(url);
                                           },
                                           d.profile.get()));
    auto* settings = d.profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);

    d.page = std::make_unique<MadePage>(d.profile.get(), *this, d.address, d.loaded);
    d.page->setBackgroundColor(Qt::white);  // as a browser shows a page that sets no background of its own
    QWebEngineScript blocker;
    blocker.setName(QStringLiteral("orvan-link-blocker"));
    blocker.setInjectionPoint(QWebEngineScript::DocumentCreation);
    blocker.setWorldId(QWebEngineScript::ApplicationWorld);
    blocker.setRunsOnSubFrames(false);
    blocker.setSourceCode(QString::fromLatin1(kLinkBlocker));
    d.page->scripts().insert(blocker);
    QObject::connect(d.page.get(), &QWebEnginePage::loadFinished, d.page.get(), [this](bool ok) {
        if (ok) impl_->loaded = true;
        if (onLoad && (ok || !impl_->loaded)) onLoad(ok);
    });

    d.view = new QWebEngineView();
    d.view->setObjectName(QStringLiteral("sandboxedPage"));
    d.view->setPage(d.page.get());
    d.view->setContextMenuPolicy(Qt::NoContextMenu);
}

SandboxedPage::~SandboxedPage() { takeDown(); }

void SandboxedPage::takeDown() {
    if (impl_->page) impl_->page->triggerAction(QWebEnginePage::Stop);
    impl_->previews->clear();
}

QWidget* SandboxedPage::widget() const { return impl_->view.data(); }
bool SandboxedPage::loaded() const { return impl_->loaded; }
const std::optional<std::string>& SandboxedPage::address() const { return impl_->address; }
CanvasPreviews& SandboxedPage::previews() const { return *impl_->previews; }

void SandboxedPage::load(std::string html) {
    if (html.size() > CanvasPreviews::pageLimit) throw Failure("too_large");
    const std::string address = impl_->previews->create(std::move(html));
    const QUrl url(QString::fromStdString(address));
    if (!url.isValid()) throw Failure("invalid");
    impl_->address = address;
    impl_->loaded = false;
    impl_->page->load(url);
}

}  // namespace orvan

namespace orvan {

namespace {

// Holds its page: the page's view is this widget's child, and both end with it.
class SandboxedView final : public QWidget {
public:
    SandboxedView(std::string html, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("sandboxedPage"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        try {
            page_.load(std::move(html));
            layout->addWidget(page_.widget());
        } catch (const std::exception&) {
            auto* text = new QLabel(QStringLiteral("This page is too large to show here."), this);
            text->setTextFormat(Qt::PlainText);
            text->setAlignment(Qt::AlignCenter);
            layout->addWidget(text);
        }
    }
    ~SandboxedView() override { page_.takeDown(); }

private:
    SandboxedPage page_;
};

}  // namespace

QWidget* makeSandboxedView(std::string html, QWidget* parent) {
    if (std::optional<std::string> refused = webEngineRefusal()) {
        auto* text = new QLabel(QString::fromStdString(*refused), parent);
        text->setTextFormat(Qt::PlainText);
        text->setObjectName(QStringLiteral("sandboxedPageRefused"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        return text;
    }
    return new SandboxedView(std::move(html), parent);
}

}  // namespace orvan
