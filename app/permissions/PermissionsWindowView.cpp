/*
 * Builds a fixed-width column of section cards from the model, updates it in place, and wraps it
 * in a top-level window whose closing counts as the answer. Row changes reach applyRows(), which
 * edits one section's RowStack and sets reshaped_ if the height may differ; the model's general
 * change signal reaches render(), which updates the headers and then refits the window. Sections
 * are matched by position, so sections_[i], content.sections[i] and model_.rows(i) must keep the
 * same order. Done, Return and the title bar's close button all end in the frame's close event,
 * which calls PermissionsWindow::closed().
 */
#include "app/permissions/PermissionsWindowView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

#include "app/launch/AppActivation.h"
#include "app/permissions/PermissionsContent.h"
#include "app/permissions/PermissionsWindowModel.h"
#include "launcher/foundation/IdentityMove.h"
#include "os/log/Log.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/PanelParts.h"
#include "ui/design/RowStack.h"
#include "ui/design/Spinner.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

using Texts = PermissionsTexts;
using Content = PermissionsContent;

QWidget* statusText(const char* text, OrvanColor color, const char* name) {
    auto* view = new ui::TextView(text, ui::font(11.5, color == OrvanColor::greenText ? QFont::Medium : QFont::Normal),
                                  color, 1);
    view->setObjectName(name);
    return view;
}

QWidget* allowedMark() { return statusText(Texts::allowed, OrvanColor::greenText, "allowed"); }

// The running section's mark: a small spinner and the waiting text, 6 points apart.
QWidget* waitingMark() {
    auto* box = new QWidget;
    box->setObjectName("waiting");
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* spinner = new ui::Spinner(QString::fromUtf8(Texts::waiting), box);
    spinner->setObjectName("spinner");
    layout->addWidget(spinner, 0, Qt::AlignVCenter);
    layout->addWidget(statusText(Texts::waiting, OrvanColor::textSecondary, "waitingText"), 0, Qt::AlignVCenter);
    return box;
}

// A row's or a header's trailing end: holds one mark or button, swapped when the state it shows changes.
class Trailing final : public QWidget {
public:
    Trailing() {
        setObjectName("trailing");
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Shows the widget `make` builds for `state`, unless that state shows already.
    template <class Make>
    void showState(int state, Make make) {
        // An unchanged state keeps the present widget, so a refresh doesn't restart a spinner or
        // take the focus from a button. `make` isn't called then, so no widget is built that
        // nobody would own.
        if (state == state_) return;
        state_ = state;
        QWidget* next = make();
        ui::replace(layout(), shown_, next);
        shown_ = next;
    }
    QWidget* shown() const { return shown_; }

private:
    // -1 matches neither value a row's bool converts to (0 or 1), so the first showState() builds
    // a mark even for a row that isn't allowed.
    int state_ = -1;
    QWidget* shown_ = nullptr;
};

QWidget* rowWidget(const Content::Row& row) {
    auto* trailing = new Trailing;
    trailing->showState(row.allowed, [&] {
        return row.allowed ? allowedMark() : statusText(Texts::notYet, OrvanColor::textTertiary, "notYet");
    });
    // `first` is false even for the top row, because the section's header row already stands above
    // it in the card.
    auto* view = new ui::OrvanCardRow({.symbol = row.symbol,
                                       .symbolColor = OrvanColor::textSecondary,
                                       .title = row.title,
                                       .subtitle = row.subtitle,
                                       .first = false,
                                       .minHeight = 38,
                                       .subtitleLines = 2},
                                      trailing);
    view->setObjectName(ui::q(row.key));
    return view;
}

}  // namespace

// A section's card: the header row, whose trailing end follows the section's state, then its rows.
struct PermissionsWindowView::Section {
    // Plain pointers into the widget tree: Qt's parents own the widgets, and a Section only
    // remembers where to reach them.
    ui::OrvanCard* card = nullptr;
    Trailing* header = nullptr;
    ui::RowStack* rows = nullptr;
};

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

    const Content content = Content::of(model_);
    for (const Content::Section& c : content.sections) {
        auto section = std::make_unique<Section>();
        section->card = new ui::OrvanCard;
        section->card->setObjectName(ui::q(c.key));
        section->header = new Trailing;
        section->card->addRow(new ui::OrvanCardRow({.title = c.title,
                                                    .subtitle = c.subtitle,
                                                    .first = true,
                                                    .minHeight = 44,
                                                    .subtitleLines = 2,
                                                    .strong = true},
                                                   section->header));
        // Starts empty; applyRows() fills it at the end of the constructor and edits it from then
        // on.
        section->rows = new ui::RowStack;
        section->card->addRow(section->rows);
        column->addWidget(section->card);
        sections_.push_back(std::move(section));
    }

    auto* footer = new QHBoxLayout;
    footer->addWidget(new ui::TextView(Texts::footer, ui::font(11.5), OrvanColor::textTertiary, 0), 1, Qt::AlignBottom);
    footer->addSpacing(12);
    auto* doneButton = new ui::OrvanButton(Texts::done, {.kind = OrvanButtonKind::primary});
    doneButton->setObjectName("done");
    QObject::connect(doneButton, &QPushButton::clicked, this, [this] { done_(); });
    footer->addWidget(doneButton, 0, Qt::AlignBottom);
    column->addLayout(footer);

    // Runs after all the cards exist, because applyRows() indexes sections_. Each observer copies
    // i, which names both the section and the model's row list.
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        rowsWatches_.push_back(model_.rows(i).observe([this, i] { applyRows(i, model_.rows(i).lastDiff()); }));
        // Rows the model already holds are fed in as insertions, so the first fill takes the same
        // path as later changes: with 3 rows, all 3 are built through rowWidget().
        applyRows(i, ui::RowDiff::allInserted(model_.rows(i).size()));
    }
    subscription_ = model_.changes().observe([this] { render(); });
    render();
}

// Defined here because Section is incomplete in the header and the unique_ptrs need its full type
// to delete it. Members go in reverse order, so the subscriptions end before sections_ is freed;
// the widgets themselves go last, with the QWidget base.
PermissionsWindowView::~PermissionsWindowView() = default;

// Recomputes the whole content on each change and relies on showState() to leave unchanged headers
// alone. Whether the button is enabled is set apart from that, since allowEnabled can change while
// the header state stays `allow`.
void PermissionsWindowView::render() {
    const Content content = Content::of(model_);
    for (std::size_t i = 0; i < sections_.size() && i < content.sections.size(); ++i) {
        Section& section = *sections_[i];
        const Content::Section& c = content.sections[i];
        // The lambda runs at once, inside showState(), so its references to locals hold. The
        // return type is spelled out because the branches return different pointer types.
        section.header->showState(static_cast<int>(c.header), [&, key = c.key]() -> QWidget* {
            switch (c.header) {
                case Content::Header::allowed: return allowedMark();
                case Content::Header::waiting: return waitingMark();
                case Content::Header::allow: break;
            }
            auto* button =
                new ui::OrvanButton(Texts::allow, {.kind = OrvanButtonKind::secondary, .height = 24, .fontSize = 12});
            button->setObjectName("allow");
            // A click comes long after render() has returned and `content` is gone, so the handler
            // keeps its own copy of the key. The button is also the connection's context, which
            // ends the connection when the button is swapped out.
            QObject::connect(button, &QPushButton::clicked, button, [this, key] {
                // Any key other than "work" asks for recording, so a further section would need
                // its own branch here.
                if (key == "work") {
                    model_.allowWork();
                } else {
                    model_.allowRecording();
                }
            });
            return button;
        });
        // While a request runs, the other section's button stays where it is, disabled.
        if (c.header == Content::Header::allow) section.header->shown()->setEnabled(c.allowEnabled);
    }
    // The exchange comes first in the condition, so the flag is cleared even when the view is
    // hidden or embedded. During construction the view isn't visible and nothing is resized;
    // PermissionsWindow::show() calls fitHeight() itself.
    if (std::exchange(reshaped_, false) && isWindow() && isVisible()) fitHeight();
}

void PermissionsWindowView::applyRows(std::size_t index, const ui::RowDiff& diff) {
    const ui::KeyedRows<Content::Row>& rows = model_.rows(index);
    sections_[index]->rows->apply(
        rows.keys(), diff, [&](std::size_t j) { return rowWidget(rows[j]); },
        [&](QWidget* row, std::size_t j) {
            // Trailing has no Q_OBJECT macro, so it is looked up as a QWidget by its object name
            // and then cast. No other widget inside a row may be called "trailing", or the cast
            // would be wrong.
            auto* trailing = static_cast<Trailing*>(row->findChild<QWidget*>("trailing"));
            const Content::Row& r = rows[j];
            trailing->showState(r.allowed, [&] {
                return r.allowed ? allowedMark() : statusText(Texts::notYet, OrvanColor::textTertiary, "notYet");
            });
        });
    // A row that comes or goes changes the window's height: fitted once the rest of the change is shown.
    if (diff.reshaped()) reshaped_ = true;
}

void PermissionsWindowView::fitHeight() {
    // Wrapped texts ask for their widest lines in their size hints: the height at the real width is less.
    layout()->activate();
    // The constructor fixes the width at 520, so only the height changes here.
    resize(width(), heightForWidth(width()));
}

void PermissionsWindowView::keyPressEvent(QKeyEvent* event) {
    // Covers both the main Return key and the keypad's Enter. Other keys go to QWidget, which lets
    // them travel on.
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
        // Emptying closed_ before the call makes the report happen at most once, even if another
        // close event follows. The local copy keeps the function alive while it runs.
        if (auto closed = std::exchange(closed_, nullptr)) closed();
    }

private:
    std::function<void()> closed_;
};

}  // namespace

PermissionsWindow::PermissionsWindow(UserDefaults& defaults,
                                     std::function<std::unique_ptr<PermissionsWindowModel>()> makeModel)
    : defaults_(defaults), makeModel_(std::move(makeModel)) {}

// Marks the end first, so a close reported during deletion isn't recorded as an answer. The window
// is deleted in the body, before the members go, because the view refers to *model_. Deleting null
// is fine when no window is open.
PermissionsWindow::~PermissionsWindow() {
    terminating_ = true;
    delete window_;
}

void PermissionsWindow::show() {
    if (window_ != nullptr) return;
    // The model must exist before the frame, whose constructor reads it and subscribes to it.
    model_ = makeModel_();
    auto* frame = new PermissionsFrame(
        *model_, [this] { close(); }, [this] { closed(); });
    frame->setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    frame->setWindowTitle(PermissionsTexts::windowTitle);
    frame->fitHeight();
    // Coming back from the desktop's settings shows what changed there.
    activation_ = std::make_unique<QObject>();
    // The callback holds a bare model pointer; closed() drops activation_ together with the
    // window.
    onAppActivated(activation_.get(), [model = model_.get()] { model->refresh(); });
    window_ = frame;
    presentCentred(window_);
}

void PermissionsWindow::close() {
    // Only asks the window to close. The bookkeeping runs in closed(), reached through the close
    // event, so Done and the title bar's button have the same effect.
    if (window_ != nullptr) window_->close();
}

void PermissionsWindow::closed() {
    // While the app is quitting nothing is recorded, and window_ stays set for the destructor to
    // delete.
    if (terminating_) return;
    IdentityMove::answerPermissions(defaults_);
    activation_.reset();
    // This runs inside the frame's own closeEvent(), often below a click or key handler, so
    // deleting at once would destroy an object still in use. model_ is left in place because the
    // view refers to it until the deferred delete.
    window_->deleteLater();
    window_ = nullptr;
    log::identity().notice("identity move: the permissions window answered");
}

}  // namespace orvan
