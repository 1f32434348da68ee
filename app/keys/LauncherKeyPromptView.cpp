/*
 * Builds the first-run prompt about the launcher key and manages the one panel that shows it.
 * LauncherKeyPrompt::show() creates a view with two callbacks or reuses the one it has, and each
 * callback does its work first and then calls done(), which drops the panel. The view knows
 * nothing of LauncherKey or the settings links; it only runs the callbacks, from its buttons or
 * from the Return key.
 */
#include "app/keys/LauncherKeyPromptView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/keys/LauncherKey.h"
#include "os/settingslinks/SystemSettingsLinks.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/PanelParts.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

// The body mixes a monospaced key into the sentence, which a rich-text label draws.
class BodyLabel : public QLabel {
public:
    explicit BodyLabel(QWidget* parent) : QLabel(parent) {
        setObjectName("body");
        setWordWrap(true);
        setTextFormat(Qt::RichText);
        setFont(ui::font(13));
    }

protected:
    // Text and colour are set at paint time so that they follow the fonts and palette then in
    // force. The fixed sentences are escaped because the label reads its text as HTML.
    void paintEvent(QPaintEvent* event) override {
        const QString mono = ui::monoFont(12).family();
        const QString text = QString("%1<span style=\"font-family:'%2'; font-size:12px\">%3</span>%4")
                                 .arg(QString(LauncherKeyPromptView::Texts::bodyBefore).toHtmlEscaped(), mono,
                                      QString(LauncherKeyPromptView::Texts::bodyKey),
                                      QString(LauncherKeyPromptView::Texts::bodyAfter).toHtmlEscaped());
        // Changing the text during a paint asks for another paint, so it is replaced only when it
        // differs, as on the first paint.
        if (this->text() != text) setText(text);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ui::color(OrvanColor::textSecondary, this));
        setPalette(p);
        QLabel::paintEvent(event);
    }
};

}  // namespace

LauncherKeyPromptView::LauncherKeyPromptView(std::function<void()> useOptionSpace,
                                             std::function<void()> openKeyboardShortcuts, QWidget* parent)
    : QWidget(parent), openKeyboardShortcuts_(std::move(openKeyboardShortcuts)) {
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new IconTile("keyboard", 16, QFont::Normal, 10, OrvanColor::indigo, OrvanColor::indigoText), 0,
                      Qt::AlignTop);
    auto* title = new ui::TextView(Texts::title, ui::font(15, QFont::DemiBold), OrvanColor::textPrimary, 0);
    title->setObjectName("title");
    header->addWidget(title, 1, Qt::AlignTop);
    column->addLayout(header);

    auto* body = new BodyLabel(this);
    // The plain words are needed before the first paint: adjustSize() in show() measures the label
    // to find the panel's height.
    body->setText(QString(Texts::bodyBefore) + Texts::bodyKey + Texts::bodyAfter);
    column->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* quiet = new ui::OrvanButton(Texts::useOptionSpace, {.kind = OrvanButtonKind::quiet});
    quiet->setObjectName("useOptionSpace");
    auto* primary = new ui::OrvanButton(Texts::openKeyboardShortcuts, {.kind = OrvanButtonKind::primary});
    primary->setObjectName("openKeyboardShortcuts");
    // The first callback lives in this connection alone. The other stays a member because
    // keyPressEvent runs it too.
    QObject::connect(quiet, &QPushButton::clicked, this, [fn = std::move(useOptionSpace)] { fn(); });
    QObject::connect(primary, &QPushButton::clicked, this, [this] { openKeyboardShortcuts_(); });
    buttons->addWidget(quiet);
    buttons->addWidget(primary);
    column->addSpacing(2);
    column->addLayout(buttons);
}

void LauncherKeyPromptView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // This callback ends in done(), which only schedules the view's deletion, so the view
        // still exists when the call returns.
        openKeyboardShortcuts_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LauncherKeyPromptView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

LauncherKeyPrompt::LauncherKeyPrompt(LauncherKey& launcherKey, const SystemSettingsLinks& links)
    : launcherKey_(launcherKey), links_(links) {}

// The view has no parent, so an open panel must be deleted here. After done() the pointer is null
// and the delete does nothing.
LauncherKeyPrompt::~LauncherKeyPrompt() { delete panel_; }

void LauncherKeyPrompt::show() {
    // The window's own close button only hides the view and leaves panel_ set, so a later show()
    // presents the same view again.
    if (panel_ == nullptr) {
        auto* view = new LauncherKeyPromptView(
            [this] {
                launcherKey_.useOptionSpace();
                done();
            },
            [this] {
                links_.open(SettingsLink::keyboardShortcuts);
                done();
            });
        view->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
        view->setWindowTitle("Orvan");
        view->adjustSize();
        panel_ = view;
    }
    presentCentred(panel_);
}

// Runs inside a click or key handler of the very view it removes, hence deleteLater() instead of
// delete. Clearing panel_ lets the next show() build a new view, and a second done() returns at
// once.
void LauncherKeyPrompt::done() {
    if (panel_ == nullptr) return;
    panel_->close();
    panel_->deleteLater();
    panel_ = nullptr;
}

}  // namespace orvan
