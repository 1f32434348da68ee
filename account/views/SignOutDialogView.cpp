/*
 * Builds the sign-out panel from the content computed for some SignOutWork and turns its buttons,
 * shortcuts and close request into calls of one callback that takes a SignOutChoice. The view
 * never closes itself: whoever receives the answer has to take it down. SignOutDialog does that,
 * holding one panel at a time: show() gathers the work and builds the panel, and handle() detaches
 * and retires it before SignOutDecision acts on the choice. The work is therefore a snapshot, read
 * again only when a new panel is built.
 */
#include "account/views/SignOutDialogView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/WorkLines.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/ModalPanel.h"
#include "ui/qt/Retire.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

using ui::q;

// Two names are in play: the box is "signOutLines", while its rows are found as "signOutLine", one
// per entry of `lines`.
QWidget* makeLineBox(const std::vector<ui::WorkLine>& lines, QWidget* parent) {
    auto* box = new ui::WorkLineBox(lines, "signOutLine", parent);
    box->setObjectName("signOutLines");
    return box;
}

}  // namespace

SignOutDialogView::SignOutDialogView(const SignOutWork& work, std::function<void(SignOutChoice)> answer,
                                     QWidget* parent)
    : QWidget(parent), work_(work), answer_(answer) {
    setObjectName("signOutDialogView");
    const SignOutDialogContent c = SignOutDialogContent::of(work);
    setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* tile = new ui::SymbolTile(c.icon, c.iconColor, c.tile, c.tileOpacity, this);
    tile->setObjectName("signOutIcon");
    tile->setProperty("symbol", q(c.icon));
    header->addWidget(tile, 0, Qt::AlignTop);
    auto* titleColumn = new QVBoxLayout;
    // The tile is pinned to the top of the row, so this margin of 8 lowers the title beside it,
    // and a title that wraps grows downwards without moving the tile.
    titleColumn->setContentsMargins(0, 8, 0, 0);
    auto* title = new ui::TextView(q(c.title), ui::font(15, QFont::DemiBold), OrvanColor::textPrimary, 0, this);
    title->setObjectName("signOutTitle");
    titleColumn->addWidget(title);
    header->addLayout(titleColumn, 1);
    stack->addLayout(header);

    // An empty list covers two cases: a running recording, whose title is the bold lead-in, and
    // nothing unfinished, where the bold part stays empty. A recording with 3 waiting uploads
    // still lands here, because the content then lists no lines.
    if (c.listed.empty()) {
        auto* body = new ui::LeadInText(c.bold, c.text, 3, this);
        body->setObjectName("signOutBody");
        stack->addWidget(body);
    } else {
        stack->addWidget(makeLineBox(c.listed, this));
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new ui::OrvanButton("Cancel", OrvanButtonStyle{.kind = OrvanButtonKind::secondary}, this);
    cancel->setObjectName("signOutCancel");
    auto* main = new ui::OrvanButton(
        q(c.mainButton), OrvanButtonStyle{.kind = c.mainIsDanger ? OrvanButtonKind::danger : OrvanButtonKind::primary},
        this);
    main->setObjectName("signOutConfirm");
    buttons->addWidget(cancel);
    buttons->addWidget(main);
    stack->addLayout(buttons);

    // It opens with the focus on its default action, so that Return signs out; finishing a recording has no key,
    // and then the view itself holds the focus: Return presses nothing until Tab reaches a button.
    defaultFocus_ = c.mainIsDanger ? static_cast<QWidget*>(this) : main;
    const SignOutChoice mainChoice = c.mainChoice;
    // These connections hold their own copies of `answer`. forgetAnswer() empties only answer_, so
    // it affects closeEvent() and not the buttons or shortcuts.
    QObject::connect(cancel, &QPushButton::clicked, this, [answer] { answer(SignOutChoice::cancel); });
    QObject::connect(main, &QPushButton::clicked, this, [answer, mainChoice] { answer(mainChoice); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    QObject::connect(escape, &QShortcut::activated, this, [answer] { answer(SignOutChoice::cancel); });
    if (!c.mainIsDanger) {
        // Qt reports the main Return key and the keypad's Enter as different keys, so each needs
        // its shortcut. signOut can be written out here because content that is not a danger has
        // it as its main choice.
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* ret = new QShortcut(QKeySequence(key), this);
            QObject::connect(ret, &QShortcut::activated, this, [answer] { answer(SignOutChoice::signOut); });
        }
    }
    // Sized to its content: the width is fixed, the wrapped texts decide the height.
    setFixedHeight(stack->totalHeightForWidth(kWidth));
}

void SignOutDialogView::focusDefault() { defaultFocus_->setFocus(Qt::ActiveWindowFocusReason); }

void SignOutDialogView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

void SignOutDialogView::closeEvent(QCloseEvent* event) {
    // The base class handles the close when the view is embedded in another widget, or when
    // forgetAnswer() has emptied answer_ and nobody waits for an answer.
    if (!isWindow() || !answer_) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();  // the answer closes it
    answer_(SignOutChoice::cancel);
}

void SignOutDialogView::mousePressEvent(QMouseEvent* event) {
    // The window system takes over the drag from here. Without a native window there is nothing to
    // move, and other buttons keep their default handling.
    if (event->button() == Qt::LeftButton && isWindow() && windowHandle() != nullptr) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

SignOutDialog::SignOutDialog(SignOutSources& sources, Clock& clock, Executor& loop)
    : sources_(sources), decision_(sources, clock, loop) {}

// Deletes a panel that is still open at once, and does nothing when there is none. A panel already
// answered is not touched, since handle() has cleared panel_ by then.
SignOutDialog::~SignOutDialog() { delete panel_.data(); }

void SignOutDialog::show() {
    if (panel_ == nullptr) {
        panel_ =
            new SignOutDialogView(SignOutWork::current(sources_), [this](SignOutChoice choice) { handle(choice); });
        // The confirmation's panel over the window the person signs out from, as the quit and stop
        // confirmations are: framed by the desktop, without window controls, modal to that window.
        QWidget* over = QApplication::activeWindow();
        ui::makeModalPanel(*panel_, over, "Sign out");
        panel_->adjustSize();
        // Centres over the active window, else on the primary screen's free area; with neither,
        // the rectangle is invalid and the panel is not moved.
        const QRect room = over != nullptr ? over->frameGeometry()
                           : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                              : QRect();
        // Needs the final size from adjustSize(). For a window at (100, 100) of 800 x 600 the
        // centre is (499, 399); a panel of 372 x 200 has its own centre at (185, 99) and moves to
        // (314, 300).
        if (room.isValid()) panel_->move(room.center() - panel_->rect().center());
        panel_->focusDefault();
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void SignOutDialog::handle(SignOutChoice choice) {
    if (panel_) panel_->forgetAnswer();          // a close of the retired window is no second answer
    ui::retire(std::exchange(panel_, nullptr));  // the answer may come from one of its own buttons
    // Runs last, with panel_ already null, so a show() reached while the choice is carried out
    // would build a new panel from fresh work.
    decision_.handle(choice);
}

}  // namespace orvan
