#include "canvas/web/SandboxedPage.h"
#include "canvas/web/CanvasWebView.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "canvas/bridge/CanvasPreviews.h"
#include "canvas/bridge/CanvasRules.h"
#include "canvas/web/PageNotice.h"
#include "canvas/web/SchemeHandlers.h"
#include "canvas/web/WebEngine.h"

namespace orvan {

namespace {

// In every frame, in the application's own world (the page's scripts cannot reach it): link clicks do nothing.
// Every other way out of the page's frame is a navigation that the host cancels where it starts, which leaves the
// page as it is, its scripts running (a reload too: the frame holds the page's own address). The engine asks the
// host only of navigations that load something: one to an "about:" address is never asked of it. Should the frame be
// left all the same (the engine would put its error page there), what it showed is put back, as it was, in a frame
// without scripts (under the same rules: a frame made from text keeps its page's policy, and every load still passes
// the no-network check): the page's own frame hands its text to the page around it as it is left, with a word only that
// frame was given, and that page takes it only so, only once that frame has indeed been left (a later load in it), and
// once. A frame inside the page, or the page's scripts, swap in nothing.
const char* kLinkBlocker = R"JS((function() {
function stop(e) {
  var t = e.target;
  if (t && t.closest && t.closest("a[href], area[href]")) { e.preventDefault(); e.stopImmediatePropagation(); }
}
window.addEventListener("click", stop, true);
window.addEventListener("auxclick", stop, true);
if (window.top !== window) {
  if (window.parent !== window.top) return;
  // The page around gives this frame, once it has loaded, a word that no script of the page sees (this listener
  // is the window's first and lets no other have the message); what the frame hands on as it is left carries it.
  var word = null;
  window.addEventListener("message", function (e) {
    if (e.source !== window.top || !e.data || typeof e.data.orvanWord !== "string") return;
    e.stopImmediatePropagation();
    if (word === null) word = e.data.orvanWord;
  }, true);
  window.addEventListener("pagehide", function () {
    if (word === null) return;
    try { window.top.postMessage({orvanKeptPage: document.documentElement.outerHTML, orvanWord: word}, "*"); }
    catch (e) {}
  });
  return;
}
var word = Array.prototype.map.call(crypto.getRandomValues(new Uint8Array(16)), function (b) {
  return (b + 256).toString(16).slice(1);
}).join("");
var kept = null, left = false, done = false;
function made() { return document.querySelector("iframe"); }
function putBack() {
  var frame = made();
  if (done || !left || typeof kept !== "string" || !frame) return;
  done = true;
  var still = document.createElement("iframe");
  still.setAttribute("sandbox", "");
  still.srcdoc = kept;
  frame.replaceWith(still);
}
// Only the made page's own frame knows the word: a frame inside it, or the page's scripts, hand on nothing.
window.addEventListener("message", function (e) {
  if (done || !e.data || e.data.orvanWord !== word || typeof e.data.orvanKeptPage !== "string") return;
  kept = e.data.orvanKeptPage;
  putBack();
});
// A frame's load reaches the document in its capture phase (never the window): the first is the made page's,
// which is given the word; a later one means the frame has been left.
var loads = 0;
document.addEventListener("load", function (e) {
  var frame = made();
  if (done || e.target !== frame) return;
  if (++loads === 1) {
    try { frame.contentWindow.postMessage({orvanWord: word}, "*"); } catch (err) {}
    return;
  }
  left = true;
  putBack();
}, true);
})();)JS";

}  // namespace

struct SandboxedPage::Impl {
    std::shared_ptr<CanvasPreviews> previews = std::make_shared<CanvasPreviews>();
    std::optional<std::string> address;
    bool loaded = false;
    std::unique_ptr<web::Page> page;
};

SandboxedPage::SandboxedPage() : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    web::PageSetup setup;
    setup.objectName = "sandboxedPage";
    setup.sandboxed = true;  // on white, as a browser shows a page that sets no background of its own
    // Every load of a made page passes the no-network rules first.
    setup.mayLoad = [](const std::string& address) { return madeFileMayLoad(address); };
    std::weak_ptr<CanvasPreviews> previews = d.previews;
    setup.schemes.push_back({std::string(CanvasPreviews::scheme),
                             [previews](const std::optional<std::string>& url, const std::string& initiator) {
                                 if (auto store = previews.lock()) return schemeAnswerOf(store->serve(url), initiator);
                                 return schemeAnswerOf(CanvasPreviews().serve(url), initiator);
                             }});
    // Only the page's own address, until it has loaded: the sandbox wrapper it is served as, and the sandboxed
    // frame inside that loads the text from the same address.
    Impl* self = &d;
    setup.acceptNavigation = [self](const std::string& address, bool) {
        return !self->loaded && self->address && address == *self->address;
    };
    setup.scripts = {{"orvan-link-blocker", kLinkBlocker, false, true}};
    setup.loadFinished = [this](bool ok) {
        if (ok) impl_->loaded = true;
        if (onLoad && (ok || !impl_->loaded)) onLoad(ok);
    };
    d.page = makeWebPage(std::move(setup));
}

SandboxedPage::~SandboxedPage() { takeDown(); }

void SandboxedPage::takeDown() {
    if (impl_->page) impl_->page->stop();
    impl_->previews->clear();
}

QWidget* SandboxedPage::widget() const { return impl_->page->widget(); }
bool SandboxedPage::loaded() const { return impl_->loaded; }
const std::optional<std::string>& SandboxedPage::address() const { return impl_->address; }
CanvasPreviews& SandboxedPage::previews() const { return *impl_->previews; }

void SandboxedPage::load(std::string html) {
    if (html.size() > CanvasPreviews::pageLimit) throw Failure("too_large");
    const std::string address = impl_->previews->create(std::move(html));
    if (!QUrl(QString::fromStdString(address)).isValid()) throw Failure("invalid");
    impl_->address = address;
    impl_->loaded = false;
    impl_->page->load(address);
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
            auto* notice = new PageNotice(this);
            notice->setText("This page is too large to show here.");
            layout->addWidget(notice);
        }
    }
    ~SandboxedView() override { page_.takeDown(); }

private:
    SandboxedPage page_;
};

}  // namespace

QWidget* makeSandboxedView(std::string html, QWidget* parent) {
    std::optional<std::string> refused = webEngineRefusal();
    if (!refused) {
        try {
            return new SandboxedView(std::move(html), parent);
        } catch (const WebEngineMissingError& error) {
            refused = error.what();
        }
    }
    auto* notice = new PageNotice(parent);
    notice->setObjectName(QStringLiteral("sandboxedPageRefused"));
    notice->setText(*refused);
    return notice;
}

}  // namespace orvan
