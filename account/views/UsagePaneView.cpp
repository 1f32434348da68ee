/*
 * Draws the pane model as three cards and opens its two dialogs. Control runs in a circle: a click
 * only calls the model, the model notifies, and render() reads everything back and updates the
 * widgets and dialogs to match. The breakdown has its own path, where the model's row diff is
 * applied to the row widgets by kind, so rows are updated in place. The dialogs are separate
 * windows that the view opens, closes and finally deletes according to the model's flags.
 */
#include "account/views/UsagePaneView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

#include "account/views/EstimatesEditorModel.h"
#include "account/views/EstimatesEditorView.h"
#include "account/views/UsagePaneModel.h"
#include "account/views/UsagePaneTexts.h"
#include "base/Text.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/InfoTip.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/HostWindow.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

using ui::q;
namespace Texts = UsagePaneTexts;

// A negative spacing draws the letters closer together, as the large figures do: -1.3 for the
// total at 44 points, -0.2 for the counts at 20.
QFont spaced(double points, QFont::Weight weight, double letterSpacing) {
    QFont font = ui::font(points, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

// One line of text set against the trailing edge of a fixed-width column.
class TrailingText final : public QWidget {
public:
    // The text is painted by hand, so it is also set as the accessible name; a screen reader would
    // otherwise find nothing to read. The colour is kept as a reference and resolved at each
    // paint.
    TrailingText(const QString& text, const QFont& font, ColorRef color, int width, QWidget* parent)
        : QWidget(parent), text_(text), color_(color) {
        setFont(font);
        setFixedWidth(width);
        setAccessibleName(text);
    }
    const QString& text() const { return text_; }
    void setText(const QString& text) {
        // Rows are refreshed whenever any figure in them moves, so an unchanged text skips the
        // repaint.
        if (text == text_) return;
        text_ = text;
        setAccessibleName(text);
        update();
    }
    // The width is fixed and the height depends on the font alone, so a new text never alters the
    // layout and setText() needs only a repaint.
    QSize sizeHint() const override { return {width(), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(ui::color(color_, this));
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text_);
    }

private:
    QString text_;
    ColorRef color_;
};

// The widget inset `sides` points at the sides and `below` points below.
QWidget* inset(QWidget* content, int sides, int below, QWidget* parent) {
    // Adding the content to the layout makes the holder its parent. The render of the problem line
    // relies on this: it hides the parent, and the insets go with the text.
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(sides, 0, sides, below);
    layout->addWidget(content);
    return holder;
}

// A card's title line: the title (13 semibold) with its information tip, then the note (12, tertiary).
QWidget* cardTitle(const char* title, const char* note, QWidget* parent) {
    // The row's layout must stay a QHBoxLayout with the title at index 0: render() casts to that
    // type and inserts the information tip at index 1, between the title and the stretch.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 8);
    layout->setSpacing(4);
    auto* text = new ui::TextView(title, ui::font(13, QFont::DemiBold), OrvanColor::textPrimary, 1, row);
    text->setObjectName("cardTitle");
    layout->addWidget(text);
    layout->addStretch(1);
    // A null note leaves the trailing side empty, as in the card about counting.
    if (note != nullptr) {
        layout->addSpacing(8);
        layout->addWidget(new ui::TextView(note, ui::font(12), OrvanColor::textTertiary, 1, row));
    }
    return row;
}

// A figure of the header: the value over its label (named after the value, with "Label").
ui::TextView* figure(QHBoxLayout* into, const char* name, const char* label, QWidget* parent) {
    // Both texts get the same parent widget, because the column is only a layout and owns no
    // widgets. showFigure() depends on that to find the label from the value.
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* value = new ui::TextView("0", spaced(20, QFont::DemiBold, -0.2), OrvanColor::textPrimary, 1, parent);
    value->setObjectName(name);
    column->addWidget(value);
    auto* words = new ui::TextView(label, ui::font(12), OrvanColor::textTertiary, 1, parent);
    words->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
    column->addWidget(words);
    into->addLayout(column);
    return value;
}

// Shows a figure's count with its label in the number the count takes.
void showFigure(ui::TextView* value, std::int64_t count, const char* one, const char* other) {
    value->setText(QString::number(count));
    // Found by name among the parent's children: the value "usageChats" leads to
    // "usageChatsLabel". Renaming one without the other would leave the label's wording unchanged
    // as the count moves.
    auto* label = value->parentWidget()->findChild<ui::TextView*>(value->objectName() + QStringLiteral("Label"));
    if (label != nullptr) label->setText(QString::fromUtf8(Texts::figureLabel(count, one, other)));
}

// The small floating confirmation of a reset, on the palette's panel colour, framed by the desktop; movable by
// its background too.
class ResetConfirmation final : public QWidget {
public:
    // The window has no parent, so whoever creates it must delete it. Its buttons and the Escape
    // key only call the model; the window goes when the view renders the lowered flag.
    ResetConfirmation(UsagePaneModel& model) : QWidget(nullptr, ui::floatingDialogFlags()), model_(model) {
        setObjectName("usageResetConfirmation");
        setWindowTitle(Texts::resetTitle);
        setFixedWidth(320);
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(18, 18, 18, 18);
        stack->setSpacing(10);
        stack->addWidget(
            new ui::TextView(Texts::resetTitle, ui::font(15, QFont::DemiBold), OrvanColor::textPrimary, 0, this));
        stack->addWidget(new ui::TextView(Texts::resetBody, ui::font(13), OrvanColor::textSecondary, 0, this));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto* cancel = new ui::OrvanButton(Texts::cancel, OrvanButtonStyle{.kind = OrvanButtonKind::secondary}, this);
        cancel->setObjectName("usageResetCancel");
        auto* reset = new ui::OrvanButton(Texts::reset, OrvanButtonStyle{.kind = OrvanButtonKind::danger}, this);
        reset->setObjectName("usageResetConfirm");
        buttons->addWidget(cancel);
        buttons->addWidget(reset);
        stack->addSpacing(4);
        stack->addLayout(buttons);
        QObject::connect(cancel, &QPushButton::clicked, this, [&model] { model.dismissReset(); });
        QObject::connect(reset, &QPushButton::clicked, this, [&model] { model.confirmReset(); });
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        QObject::connect(escape, &QShortcut::activated, this, [&model] { model.dismissReset(); });
        // Comes last, when the contents are complete: the texts wrap, so the height they need
        // depends on the fixed width of 320.
        setFixedHeight(stack->totalHeightForWidth(320));
    }

protected:
    // Closed from its frame (where the desktop gives a close button anyway): the reset is not confirmed.
    void closeEvent(QCloseEvent* event) override {
        // The event is refused so that Qt doesn't close the window by itself. Lowering the model's
        // flag makes the view take it down, the same path as for Cancel, which keeps the flag and
        // the window in step.
        event->ignore();
        model_.dismissReset();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The desktop carries out the move. There is no window handle until the native window has
        // been created, hence the check.
        if (event->button() == Qt::LeftButton && windowHandle() != nullptr) windowHandle()->startSystemMove();
    }

private:
    UsagePaneModel& model_;
};

// Shows a dialog window centred over the pane's window.
void presentOver(QWidget* dialog, QWidget* pane) {
    // The size must be settled before centring. For an anchor centred at (500, 400) and a dialog
    // of 320 by 200, whose own centre is (159, 99), the top left corner lands at (341, 301).
    dialog->adjustSize();
    const QWidget* anchor = pane->window();
    dialog->move(anchor->geometry().center() - dialog->rect().center());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Closes and drops a dialog window; it may be what is calling.
void dismiss(QPointer<QWidget>& dialog) { ui::retire(std::exchange(dialog, nullptr)); }

// One row of the breakdown: the label, the share bar, the count and the time. Updated in place.
class BreakdownRow final : public QWidget {
public:
    // Built with empty texts and then filled by showRow(), so a new row and an updated one take
    // the same path. The object name is set only here, which holds because the kind is the row's
    // key: another kind gets another widget.
    BreakdownRow(const UsagePaneModel::Row& r, QWidget* parent) : QWidget(parent) {
        setObjectName(q("usageRow-" + r.kind));
        setFixedHeight(30);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->setSpacing(14);
        label_ = new ui::TextView({}, ui::font(13), OrvanColor::textPrimary, 1, this);
        label_->setObjectName("usageRowLabel");
        label_->setFixedWidth(150);
        layout->addWidget(label_);
        // The 6-point bar of a breakdown row: a hairline track and the row's share in indigo.
        bar_ = new ui::ShareBar(6, OrvanColor::hairline, OrvanColor::indigo, this);
        bar_->setObjectName("usageRowBar");
        // The bar alone stretches. Label, count and time have fixed widths of 150, 48 and 72, so
        // the columns line up from row to row and the bars can be compared by eye.
        layout->addWidget(bar_, 1, Qt::AlignVCenter);
        count_ = new TrailingText({}, ui::monoFont(12), OrvanColor::textTertiary, 48, this);
        count_->setObjectName("usageRowCount");
        layout->addWidget(count_);
        time_ = new TrailingText({}, ui::font(12, QFont::Medium), OrvanColor::textPrimary, 72, this);
        time_->setObjectName("usageRowTime");
        layout->addWidget(time_);
        showRow(r);
    }

    void showRow(const UsagePaneModel::Row& r) {
        label_->setText(q(r.label));
        bar_->setShare(r.share);
        count_->setText(QString::number(r.count));
        time_->setText(q(TimeSaved::shown(r.seconds)));
    }

private:
    ui::TextView* label_;
    ui::ShareBar* bar_;
    TrailingText* count_;
    TrailingText* time_;
};

}  // namespace

// Builds the widgets once with placeholder contents and leaves the real values to the first
// render(). The model is held by reference and must outlive the view.
UsagePaneView::UsagePaneView(UsagePaneModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("usagePaneView");
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    // 1. This month.
    auto* header = new ui::OrvanCard(this);
    auto* headerContent = new QWidget(header);
    auto* headerRow = new QHBoxLayout(headerContent);
    headerRow->setContentsMargins(24, 20, 24, 20);
    headerRow->setSpacing(24);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    // Empty until render() sets the month.
    monthLine_ = new ui::Eyebrow("", headerContent);
    monthLine_->setObjectName("usageMonth");
    left->addWidget(monthLine_);
    total_ = new ui::TextView(Texts::totalPlaceholder, spaced(44, QFont::ExtraBold, -1.3), OrvanColor::textPrimary, 1,
                              headerContent);
    total_->setObjectName("usageTotal");
    left->addWidget(total_);
    left->addWidget(new ui::TextView(Texts::savedLine, ui::font(14), OrvanColor::textSecondary, 1, headerContent));
    headerRow->addLayout(left);
    headerRow->addStretch(1);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(28);
    actions_ = figure(figures, "usageActions", Texts::actions, headerContent);
    chats_ = figure(figures, "usageChats", Texts::chats, headerContent);
    answers_ = figure(figures, "usageAnswers", Texts::answersInserted, headerContent);
    headerRow->addLayout(figures);
    headerRow->setAlignment(figures, Qt::AlignTop);
    header->addRow(headerContent);
    stack->addWidget(header);

    // 2. Where the time went.
    auto* breakdown = new ui::OrvanCard(this);
    breakdown->addRow(cardTitle(Texts::breakdownTitle, Texts::breakdownNote, breakdown));
    rows_ = new ui::RowStack(breakdown);
    rows_->setObjectName("usageRows");
    rows_->column()->setContentsMargins(0, 0, 0, 8);
    breakdown->addRow(rows_);
    stack->addWidget(breakdown);

    // 3. How it's counted.
    auto* counted = new ui::OrvanCard(this);
    // Kept as a member because render() puts the information tip into this title row, and replaces
    // it when the explanation changes.
    countedTitle_ = cardTitle(Texts::countedTitle, nullptr, counted);
    counted->addRow(countedTitle_);
    switch_ =
        ui::kit::named(ui::kit::toggle(Texts::countOnlyWhenUsed, [this](bool on) { model_.setCountOnlyWhenUsed(on); }),
                       "usageCountOnlyWhenUsed");
    ui::OrvanCardRowModel switchRow;
    switchRow.title = Texts::countOnlyWhenUsed;
    switchRow.subtitle = Texts::countOnlyWhenUsedNote;
    switchRow.subtitleLines = 2;
    switchRow.minHeight = 40;
    counted->addRow(new ui::OrvanCardRow(switchRow, switch_, counted));
    auto* buttonsRow = new QWidget(counted);
    auto* buttonsColumn = new QVBoxLayout(buttonsRow);
    buttonsColumn->setContentsMargins(0, 0, 0, 0);
    buttonsColumn->setSpacing(0);
    buttonsColumn->addWidget(new ui::Rule(OrvanColor::hairline, buttonsRow));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 6, 16, 6);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* reset =
        new ui::OrvanButton(Texts::resetStatistics,
                            OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .color = OrvanColor::madder}, buttonsRow);
    reset->setObjectName("usageReset");
    auto* edit =
        new ui::OrvanButton(Texts::editEstimates, OrvanButtonStyle{.kind = OrvanButtonKind::secondary}, buttonsRow);
    edit->setObjectName("usageEditEstimates");
    buttons->addWidget(reset);
    buttons->addWidget(edit);
    // A layout can't be given a minimum height of its own, so a plain widget carries the buttons
    // and the 40-point minimum.
    auto* buttonsHolder = new QWidget(buttonsRow);
    buttonsHolder->setMinimumHeight(40);
    buttonsHolder->setLayout(buttons);
    buttonsColumn->addWidget(buttonsHolder);
    problem_ = new ui::TextView("", ui::font(12), OrvanColor::madderText, 0, buttonsRow);
    problem_->setObjectName("usageProblem");
    // The inset's holder is what render() shows or hides, so that with no problem the 12 points
    // below take up no room.
    buttonsColumn->addWidget(inset(problem_, 16, 12, buttonsRow));
    counted->addRow(buttonsRow);
    stack->addWidget(counted);
    stack->addStretch(1);

    // Only raises the question; the statistics are untouched until the confirmation calls
    // confirmReset().
    QObject::connect(reset, &QPushButton::clicked, this, [this] { model_.askReset(); });
    QObject::connect(edit, &QPushButton::clicked, this, [this] { model_.editEstimates(); });
    // Rows and the rest are watched separately. The model sets its rows before it notifies its
    // changes, so the row widgets are up to date by the time render() runs.
    rowsWatch_ = model_.rows().observe([this] { applyRows(model_.rows().lastDiff()); });
    subscription_ = model_.changes().observe([this] { render(); });
    // The model had its rows before this view began to watch, and no diff for them will arrive, so
    // they are all applied here as insertions.
    applyRows(ui::RowDiff::allInserted(model_.rows().size()));
    render();
}

// Neither dialog is a child of this view, so Qt wouldn't delete them with it, and both refer to
// models that may go next. A dialog already gone leaves a null pointer, which delete ignores.
UsagePaneView::~UsagePaneView() {
    delete confirmation_.data();
    delete editor_.data();
}

// Each show event starts a fetch, so coming back to the pane brings the month up to date.
void UsagePaneView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.shown();
}

// Runs on every notification without knowing what changed, so each step has to be harmless when
// repeated with the same values.
void UsagePaneView::render() {
    const UsagePaneModel::Figures f = model_.figures();
    monthLine_->setText(q(text::uppercased(f.monthLine, "")));
    total_->setText(q(f.total));
    showFigure(actions_, f.actions, Texts::action, Texts::actions);
    showFigure(chats_, f.chats, Texts::chat, Texts::chats);
    showFigure(answers_, f.answersUsed, Texts::answerInserted, Texts::answersInserted);

    const std::string explanation = model_.explanation();
    // The tip can't stay as it is once the wording changes, so it is rebuilt, but only then:
    // replacing it on every notification would pull it away from someone reading it.
    if (explanation != explanation_) {
        explanation_ = explanation;
        delete info_;
        info_ = new ui::InfoTip(Texts::aboutCounting, q(explanation), 20, countedTitle_);
        info_->setObjectName("usageExplanation");
        // Index 1 is just after the title text and before the stretch, which keeps the tip beside
        // the title.
        static_cast<QHBoxLayout*>(countedTitle_->layout())->insertWidget(1, info_);
    }
    ui::kit::setOnQuietly(switch_, model_.countOnlyWhenUsed());
    const std::optional<std::string> problem = model_.problem();
    problem_->setText(q(problem.value_or("")));
    problem_->parentWidget()->setVisible(problem.has_value());
    renderDialogs();
}

void UsagePaneView::applyRows(const ui::RowDiff& diff) {
    // The rows follow the model's by kind: a row whose figures change is updated where it stands.
    const ui::KeyedRows<UsagePaneModel::Row>& rows = model_.rows();
    // The diff tells which widgets to keep, move, make or update. The first callback makes the
    // widget for a new index, the second refreshes one whose figures changed.
    rows_->apply(
        rows.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            // The empty kind marks the model's placeholder line, which gets a plain text and no
            // BreakdownRow. The cast in the update callback still holds: the placeholder is always
            // the same default row, so it is inserted and removed but never reported as changed.
            if (rows[i].kind.empty()) {
                auto* empty = new ui::TextView(Texts::nothingCounted, ui::font(13), OrvanColor::textTertiary, 1, rows_);
                empty->setObjectName("usageNothingCounted");
                return inset(empty, 16, 4, rows_);
            }
            return new BreakdownRow(rows[i], rows_);
        },
        [&](QWidget* row, std::size_t i) { static_cast<BreakdownRow*>(row)->showRow(rows[i]); });
}

void UsagePaneView::renderDialogs() {
    // The flag says what should be open and the pointer what is. A window is made only when the
    // first is set and the second is null, so further renders during a confirmation don't open
    // another.
    if (model_.confirmingReset() && confirmation_ == nullptr) {
        confirmation_ = new ResetConfirmation(model_);
        // The window has no parent, so it is given the pane's appearance explicitly, before it is
        // first shown.
        ui::setAppearance(confirmation_, ui::appearanceOf(this));
        presentOver(confirmation_, this);
    } else if (!model_.confirmingReset()) {
        dismiss(confirmation_);
    }
    // The editor's model belongs to the pane model and is only borrowed by the window.
    if (model_.editing() && editor_ == nullptr && model_.editor() != nullptr) {
        auto* view = new EstimatesEditorView(*model_.editor());
        view->setWindowFlags(Qt::Dialog);
        ui::setAppearance(view, ui::appearanceOf(this));
        view->setWindowTitle(Texts::editEstimatesTitle);
        // Set before the window is shown, because Qt doesn't apply a change of modality to a
        // visible window. While the editor is open, the pane and its buttons take no input.
        view->setWindowModality(Qt::ApplicationModal);
        // Stored before the window is shown, so a render during the showing finds it and doesn't
        // make a second one.
        editor_ = view;
        presentOver(view, this);
    } else if (!model_.editing()) {
        // Reached after endEditing(), which the editor may itself have triggered, so the window
        // being dropped can still be on the call stack.
        dismiss(editor_);
    }
}

// The page owns the view and the scroll area owns the page. The view keeps a reference to the
// model, so the model must outlive the returned window.
std::unique_ptr<ui::HostWindow> makeUsagePaneWindow(UsagePaneModel& model) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the viewport's width, so the cards stretch with the window and only what
    // doesn't fit has to scroll.
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(new UsagePaneView(model, page));
    // Needs the page's layout in place already. It also switches on the page's background filling,
    // which is why the page's setting is cleared after this call; cleared earlier, it would be
    // undone.
    scroll->setWidget(page);
    // The window's panel colour shows through: neither the page nor the viewport paints a background.
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMinimumSize(640, 560);
    return std::make_unique<ui::HostWindow>(scroll, Texts::windowTitle);
}

}  // namespace orvan
