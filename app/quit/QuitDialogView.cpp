#include "app/quit/QuitDialogView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/WorkLines.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/HostWindow.h"
#include "ui/qt/ModalPanel.h"
#include "ui/qt/Symbols.h"

namespace orvan {

namespace {

QWidget* makeLineBox(const std::vector<ui::WorkLine>& lines, QWidget* parent) {
    auto* box = new ui::WorkLineBox(lines, "quitLine", parent);
    box->setObjectName("quitLines");
    return box;
}

}  // namespace

QuitDialogView::QuitDialogView(const QuitWork& work, std::function<void(bool)> answer, QWidget* parent)
    : QWidget(parent) {
    setObjectName("quitDialogView");
    const QuitDialogContent c = QuitDialogContent::of(work);
    setFixedWidth(440);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ui::SymbolTile(c.icon, c.iconColor, c.tile, 0.2, this), 0, Qt::AlignTop);
    auto* title = new QLabel(ui::q(c.title), this);
    title->setObjectName("quitTitle");
    title->setTextFormat(Qt::PlainText);
    title->setFont(ui::font(15, QFont::DemiBold));
    title->setContentsMargins(0, 8, 0, 0);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, ui::color(OrvanColor::textPrimary, ui::appearanceOf(this)));
    title->setPalette(palette);
    header->addWidget(title, 1, Qt::AlignTop);
    stack->addLayout(header);
    stack->addWidget(makeLineBox(c.lines, this));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* stay = new ui::OrvanButton(ui::q(c.stayButton), OrvanButtonStyle{.kind = OrvanButtonKind::secondary}, this);
    stay->setObjectName("quitStay");
    auto* quit = new ui::OrvanButton(
        ui::q(c.quitButton),
        OrvanButtonStyle{.kind = c.quitIsDanger ? OrvanButtonKind::danger : OrvanButtonKind::primary}, this);
    quit->setObjectName("quitConfirm");
    buttons->addWidget(stay);
    buttons->addWidget(quit);
    stack->addLayout(buttons);

    // It opens with the focus on its default action, so that Return does what it says; finishing a recording has
    // no key, and then the view itself holds the focus: Return presses nothing until Tab reaches a button.
    defaultFocus_ = c.quitIsDanger ? static_cast<QWidget*>(this) : quit;
    QObject::connect(stay, &QPushButton::clicked, this, [answer] { answer(false); });
    QObject::connect(quit, &QPushButton::clicked, this, [answer] { answer(true); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    QObject::connect(escape, &QShortcut::activated, this, [answer] { answer(false); });
    // Sized to its content: the width is fixed, the wrapped lines decide the height.
    setFixedHeight(heightForWidth(440));
    if (!c.quitIsDanger) {
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* ret = new QShortcut(QKeySequence(key), this);
            QObject::connect(ret, &QShortcut::activated, this, [answer] { answer(true); });
        }
    }
}

void QuitDialogView::focusDefault() { defaultFocus_->setFocus(Qt::ActiveWindowFocusReason); }

void QuitDialogView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

QuitDialog::QuitDialog() = default;

QuitDialog::~QuitDialog() = default;

void QuitDialog::open(const QuitWork& work, std::function<void(bool)> answer) {
    auto* view = new QuitDialogView(work, std::move(answer));
    window_ = std::make_unique<ui::HostWindow>(view, QString());
    // The app's modal panel, over the window the person quit from (none when the tray's menu asked), and modal
    // to the whole app: quitting is the app's question, not one window's.
    ui::makeModalPanel(*window_, QApplication::activeWindow(), ui::q(QuitDialogContent::of(work).title));
    window_->setWindowModality(Qt::ApplicationModal);
    view->focusDefault();
    window_->present();
}

void QuitDialog::close() {
    if (!window_) return;
    window_->hide();
    window_.release()->deleteLater();
}

}  // namespace orvan
