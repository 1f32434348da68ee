/*
 * Builds the account window on the first signed-in show and switches its panes through a stack of
 * scrolled pages and a row of tabs. show() checks the session, makes the window if needed,
 * presents it and starts a refresh of the statistics. Tab clicks and the account pane's usage link
 * both go through showPane, which keeps the remembered pane, the visible page and the tab styles
 * in step. A session change that leaves nobody signed in hides the window without destroying it,
 * and a statistics change is passed on to the account pane's observers.
 */
#include "app/settings/AccountWindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "account/usage/UsageModel.h"
#include "account/views/AccountPaneView.h"
#include "account/views/SignOutDialogView.h"
#include "account/views/UsagePaneModel.h"
#include "account/views/UsagePaneView.h"
#include "ui/design/OrvanButton.h"
#include "ui/qt/HostWindow.h"

namespace orvan {

namespace {

// A pane scrolled inside the window, the window's panel colour showing through.
QWidget* scrolled(QWidget* pane, const char* name) {
    // The scroll area comes back without a parent; the stack it is added to takes ownership, and
    // with it the page and the pane inside.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 12, 20, 20);
    layout->addWidget(pane);
    // Takes up the spare height when the viewport is taller than the pane, so the pane stays at
    // the top.
    layout->addStretch();
    scroll->setWidget(page);
    // This has to follow setWidget, which turns the page's background filling on; done earlier, it
    // would be undone.
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

OrvanButtonStyle tabStyle(bool selected) {
    return OrvanButtonStyle{.kind = selected ? OrvanButtonKind::secondary : OrvanButtonKind::quiet,
                            .height = 26,
                            .fontSize = 12,
                            .strongLabel = selected};
}

}  // namespace

AccountWindow::AccountWindow(Options options)
    : options_(std::move(options)),
      signOutDialog_(std::make_unique<SignOutDialog>(options_.signOut, options_.clock, options_.loop)),
      tasks_(options_.loop) {
    accountChanges_ = options_.account.observe([this] { accountChanged(); });
    // The account pane's month line is the statistics' summary.
    usageChanges_ = options_.usage.changes().observe([this] {
        // Until make() has run there is no account pane, and a statistics change needs no passing
        // on.
        if (accountPane_) accountPane_->changes().notify();
    });
}

AccountWindow::~AccountWindow() {
    // The views go before the models they read.
    window_.reset();
}

void AccountWindow::accountChanged() {
    // Any phase but signedIn hides the window. It is kept, so the next signed-in show() presents
    // the same one with its panes.
    if (options_.account.phase() == AccountPhase::signedIn || window_ == nullptr) return;
    window_->hide();
}

void AccountWindow::show() {
    if (options_.account.phase() != AccountPhase::signedIn) {
        if (options_.showSignIn) options_.showSignIn();
        return;
    }
    if (window_ == nullptr) make();
    window_->present();
    tasks_.spawn(options_.usage.refresh());
}

// Before the window is made this just remembers the pane; make() ends by calling it again with
// that value, and the check for a missing pane happens then.
void AccountWindow::showPane(Pane pane) {
    pane_ = pane;
    if (stack_ == nullptr) return;
    const bool present = pane == Pane::account || pane == Pane::usage ||
                         std::ranges::any_of(optional_, [pane](const Optional& o) { return o.pane == pane; });
    // Both the argument and the member are reset, so pane() reports what is really on screen. With
    // no clipboard pane, asking for clipboard gives Pane::account and page 0.
    if (!present) pane = pane_ = Pane::account;
    // Pages 0 and 1 follow from the order in which make() fills the stack; an optional pane brings
    // its own index, because that depends on which panes before it exist.
    int page = pane == Pane::usage ? 1 : 0;
    for (const Optional& o : optional_)
        if (o.pane == pane) page = o.page;
    stack_->setCurrentIndex(page);
    accountTab_->setButtonStyle(tabStyle(pane == Pane::account));
    usageTab_->setButtonStyle(tabStyle(pane == Pane::usage));
    for (const Optional& o : optional_) o.tab->setButtonStyle(tabStyle(pane == o.pane));
}

// Runs once, from show(). The two pane models come first because the views are constructed over
// them, and the window is wrapped around the content last.
void AccountWindow::make() {
    usagePane_ = std::make_unique<UsagePaneModel>(options_.usage, options_.usageSettings, options_.usageSources,
                                                  options_.clock, options_.loop);
    // The lambda below captures this reference, which names the model itself and not a local
    // object, so it stays valid after make() returns.
    UsageModel& usage = options_.usage;
    accountPane_ = std::make_unique<AccountPaneModel>(AccountPaneModel::Environment{
        .account = options_.account,
        .settings = options_.settings,
        .mainLoop = options_.loop,
        .portal = options_.portal,
        .openURL = options_.openURL,
        .usageSummary = [&usage] { return usage.summary(); },
        .showUsage = [this] { showPane(Pane::usage); },
        .showSignOut = [this] { signOutDialog_->show(); },
        .computerName = options_.computerName,
        .locale = options_.locale,
        .timeZone = std::nullopt,
    });

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(20, 0, 20, 0);
    tabs->setSpacing(4);
    accountTab_ = new ui::OrvanButton("Account", tabStyle(true));
    accountTab_->setObjectName("accountTab");
    usageTab_ = new ui::OrvanButton("Usage", tabStyle(false));
    usageTab_->setObjectName("usageTab");
    QObject::connect(accountTab_, &QPushButton::clicked, [this] { showPane(Pane::account); });
    QObject::connect(usageTab_, &QPushButton::clicked, [this] { showPane(Pane::usage); });
    tabs->addWidget(accountTab_);
    tabs->addWidget(usageTab_);
    stack_ = new QStackedWidget;
    stack_->addWidget(scrolled(new AccountPaneView(*accountPane_), "accountPane"));
    stack_->addWidget(scrolled(new UsagePaneView(*usagePane_), "usagePane"));
    // The panes standing in for the settings window's, each with its tab when it is made.
    const auto add = [&](Pane pane, const std::function<QWidget*()>& makePane, const char* title, const char* tabName,
                         const char* scrollName) {
        // A missing factory adds neither tab nor page, so the later panes move up: without the
        // clipboard pane, actions gets page 2 instead of 3.
        if (!makePane) return;
        auto* tab = new ui::OrvanButton(title, tabStyle(false));
        tab->setObjectName(tabName);
        QObject::connect(tab, &QPushButton::clicked, [this, pane] { showPane(pane); });
        tabs->addWidget(tab);
        // addWidget returns the page's index, stored here for showPane to look up.
        optional_.push_back({pane, tab, stack_->addWidget(scrolled(makePane(), scrollName))});
    };
    add(Pane::clipboard, options_.makeClipboardPane, "Clipboard", "clipboardTab", "clipboardPane");
    add(Pane::actions, options_.makeActionsPane, "Actions", "actionsTab", "actionsScroll");
    add(Pane::chat, options_.makeChatPane, "Chat", "chatTab", "chatScroll");
    add(Pane::models, options_.makeModelsPane, "Models", "modelsTab", "modelsScroll");
    tabs->addStretch();
    layout->addLayout(tabs);
    layout->addWidget(stack_, 1);
    content->setMinimumSize(640, 600);

    window_ = std::make_unique<ui::HostWindow>(content, kTitle);
    window_->setObjectName("accountWindow");
    // Applies a pane asked for before the window existed; it needs the stack, the tabs and the
    // optional list complete.
    showPane(pane_);
}

}  // namespace orvan
