#include "app/permissions/PermissionsWindowView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/launch/AppActivation.h"
#include "ui/design/PanelParts.h"
#include "app/permissions/PermissionsWindowModel.h"
#include "launcher/foundation/IdentityMove.h"
#include "os/log/Log.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

using Texts = PermissionsWindowView::Texts;

QWidget* statusText(const char* text, OrvanColor color, const char* name) {
    auto* view = new ui::TextView(text, ui::font(11.5, color == OrvanColor::greenText ? QFont::Medium : QFont::Normal),
                                  color, 1);
    view->setObjectName(name);
    return view;
}

QWidget* allowedMark() { return statusText("\u2713 Allowed", OrvanColor::greenText, "allowed"); }

// A section header's trailing element: allowed, waiting, or the section's "Allow" button.
QWidget* headerTrailing(bool complete, bool waiting, bool anyRunning, std::function<void()> allow) {
    if (complete) return allowedMark();
    if (waiting) return statusText(Texts::waiting, OrvanColor::textSecondary, "waiting");
    auto* button =
        new ui::OrvanButton(Texts::allow, {.kind = OrvanButtonKind::secondary, .height = 24, .fontSize = 12});
    button->setObjectName("allow");
    button->setEnabled(!anyRunning);
    QObject::connect(button, &QPushButton::clicked, button, [allow = std::move(allow)] { allow(); });
    return button;
}

void addRow(ui::OrvanCard* card, const char* symbol, const char* title, const char* subtitle, bool allowed) {
    auto* row =
        new ui::OrvanCardRow({.symbol = symbol,
                              .symbolColor = OrvanColor::textSecondary,
                              .title = title,
                              .subtitle = subtitle,
                              .first = false,
                              .minHeight = 38,
                              .subtitleLines = 2},
                             allowed ? allowedMark() : statusText(Texts::notYet, OrvanColor::textTertiary, "notYet"));
    row->setObjectName(title);
    card->addRow(row);
}

ui::OrvanCard* section(const char* name, const char* title, const char* subtitle, QWidget* trailing) {
    auto* card = new ui::OrvanCard;
    card->setObjectName(name);
    card->addRow(new ui::OrvanCardRow(
        {.title = title, .subtitle = subtitle, .first = true, .minHeight = 44, .subtitleLines = 2, .strong = true},
        trailing));
    return card;
}

}  // namespace

PermissionsWindowView::PermissionsWindowView(PermissionsWindowModel& model, std::function<void()> done, QWidget* parent)
    : QWidget(parent), model_(model), done_(std::move(done)) {
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* title = new ui::TextView(model_.moved() ? Texts::titleMoved : Texts::title, ui::font(15, QFont::DemiBold),
                                   OrvanColor::textPrimary, 0);
    title->setObjectName("title");
    header->addWidget(title);
    header->addWidget(new ui::TextView(model_.moved() ? Texts::subtitleMoved : Texts::subtitle, ui::font(12),
                                       OrvanColor::textTertiary, 0));
    column->addLayout(header);

    sections_ = new QWidget;
    auto* sectionsLayout = new QVBoxLayout(sections_);
    sectionsLayout->setContentsMargins(0, 0, 0, 0);
    sectionsLayout->setSpacing(14);
    column->addWidget(sections_);

    auto* footer = new QHBoxLayout;
    footer->addWidget(new ui::TextView(Texts::footer, ui::font(11.5), OrvanColor::textTertiary, 0), 1, Qt::AlignBottom);
    footer->addSpacing(12);
    auto* doneButton = new ui::OrvanButton(Texts::done, {.kind = OrvanButtonKind::primary});
    doneButton->setObjectName("done");
    QObject::connect(doneButton, &QPushButton::clicked, this, [this] { done_(); });
    footer->addWidget(doneButton, 0, Qt::AlignBottom);
    column->addLayout(footer);

    subscription_ = model_.changes().observe([this] { render(); });
    render();
}

void PermissionsWindowView::render() {
    auto* layout = static_cast<QVBoxLayout*>(sections_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto running = model_.running();
    auto* work = section(
        "work", Texts::workTitle, Texts::workSubtitle,
        headerTrailing(model_.workComplete(), running == 1, running.has_value(), [this] { model_.allowWork(); }));
    addRow(work, "accessibility", "Accessibility", "Your selection, and Insert", model_.trusted());
    if (model_.showsScreenRow()) {
        addRow(work, "rectangle.on.rectangle", "Screen Recording", "The window switcher\u2019s previews",
               model_.screen());
    }
    if (model_.showsLoginRow()) addRow(work, "power", "Login Items", "Opens Orvan when you log in", false);
    layout->addWidget(work);

    auto* record = section("record", Texts::recordTitle, Texts::recordSubtitle,
                           headerTrailing(model_.recordingComplete(), running == 2, running.has_value(),
                                          [this] { model_.allowRecording(); }));
    addRow(record, "mic", "Microphone", "Recordings and voice notes",
           model_.microphone() == MicrophoneStatus::authorized);
    addRow(record, "waveform", "Other Apps\u2019 Sound", "Meeting audio from other apps",
           model_.meetingAudio() == SystemAudioPermission::granted);
    layout->addWidget(record);
    // Cards added to a window on screen would only show on the next turn of the event loop, after the window
    // took its size without them: they show now.
    work->show();
    record->show();
    if (isWindow() && isVisible()) fitHeight();
}

void PermissionsWindowView::fitHeight() {
    // Wrapped texts ask for their widest lines in their size hints: the height at the real width is less.
    layout()->activate();
    resize(width(), heightForWidth(width()));
}

void PermissionsWindowView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return done_();
    QWidget::keyPressEvent(event);
}

void PermissionsWindowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

namespace {

// The window around the view: reports its closing however it is closed.
class PermissionsFrame : public PermissionsWindowView {
public:
    PermissionsFrame(PermissionsWindowModel& model, std::function<void()> done, std::function<void()> closed)
        : PermissionsWindowView(model, std::move(done)), closed_(std::move(closed)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        PermissionsWindowView::closeEvent(event);
        if (auto closed = std::exchange(closed_, nullptr)) closed();
    }

private:
    std::function<void()> closed_;
};

}  // namespace

PermissionsWindow::PermissionsWindow(UserDefaults& defaults,
                                     std::function<std::unique_ptr<PermissionsWindowModel>()> makeModel)
    : defaults_(defaults), makeModel_(std::move(makeModel)) {}

PermissionsWindow::~PermissionsWindow() {
    terminating_ = true;
    delete window_;
}

void PermissionsWindow::show() {
    if (window_ != nullptr) return;
    model_ = makeModel_();
    auto* frame = new PermissionsFrame(
        *model_, [this] { close(); }, [this] { closed(); });
    frame->setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    frame->setWindowTitle(Texts::windowTitle);
    frame->fitHeight();
    // Coming back from the desktop's settings shows what changed there.
    activation_ = std::make_unique<QObject>();
    onAppActivated(activation_.get(), [model = model_.get()] { model->refresh(); });
    window_ = frame;
    presentCentred(window_);
}

void PermissionsWindow::close() {
    if (window_ != nullptr) window_->close();
}

void PermissionsWindow::closed() {
    if (terminating_) return;
    IdentityMove::answerPermissions(defaults_);
    activation_.reset();
    window_->deleteLater();
    window_ = nullptr;
    log::identity().notice("identity move: the permissions window answered");
}

}  // namespace orvan
