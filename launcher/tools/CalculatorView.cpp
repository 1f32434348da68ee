/*
 * Builds the calculator's widgets and keeps them in step with the model. A click sends the key's
 * current label to the model as the command, and typing sends the field's text; the model's change
 * notice then runs refresh(), which rewrites the field, the preview, the buttons and the key
 * labels. History rows take a separate path: the model's row diffs are applied one by one, but not
 * until the column has been opened once. Keyboard focus runs both ways, since the field's focus
 * sets the model's editing flag and that flag moves the focus.
 */
#include "launcher/tools/CalculatorView.h"

#include <QDateTime>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "launcher/panel/items/LauncherChromeViews.h"
#include "launcher/tools/CalculatorModel.h"
#include "launcher/tools/ToolHost.h"
#include "launcher/tools/ToolWidgets.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/Strings.h"
#include "ui/design/TextField.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

using ui::q;

}  // namespace

// One key of the keypad: a filled capsule with a hairline border and the label, sized and coloured by its
// column.
class CalculatorKey final : public ui::OrvanPlainButton {
public:
    CalculatorKey(int row, int column, QWidget* parent) : ui::OrvanPlainButton(8, parent), row_(row), column_(column) {
        // Columns 0 to 5 hold the function keys, whose labels are the longest and get the smallest
        // type; 6 to 8 hold the digits and the editing keys, 9 the operators and "=".
        const double size = column < 6 ? 14 : column < 9 ? 22 : 27;
        setFont(ui::font(size, QFont::Medium));
        setMinimumHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // refresh() calls this for every key after every model change, so an unchanged key returns
    // early and isn't repainted. The object name follows the label: once 2nd is on, the widget
    // found as "key:eˣ" is found as "key:yˣ".
    void setLabel(const QString& label, bool accented) {
        if (label == text() && accented == accented_) return;
        setText(label);
        setToolTip(label);
        setAccessibleName(label);
        setObjectName("key:" + label);
        accented_ = accented;
        update();
    }

    QSize sizeHint() const override { return QSize(40, 44); }
    // Lets the keypad shrink with the window: ten columns of 24 and nine gaps of 6 still fit in
    // 294 pixels.
    QSize minimumSizeHint() const override { return QSize(24, 44); }

protected:
    void paintLook(QPainter& painter) override {
        ColorRef fill = OrvanColor::subtleFill;
        ColorRef label = OrvanColor::textPrimary;
        // The order of the tests matters: the operator column keeps its solid fill whatever the
        // accent, and the accent wins over the plain fill. Of the digit columns, row 0 (⌫, C, %)
        // gets a fill of its own.
        if (column_ == 9) {
            fill = OrvanColor::indigo;
            label = ColorRef::white();
        } else if (accented_) {
            fill = OrvanColor::indigoTint;
        } else if (column_ >= 6) {
            fill = row_ == 0 ? OrvanColor::rule : OrvanColor::selection;
        }
        // The half-pixel inset puts a one-pixel border on pixel centres, where antialiasing keeps
        // it sharp. A key 44 high has a box of 43 and so a radius of 21.5, which makes the ends
        // round.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, rect(),
                     {.fill = ui::color(fill, this),
                      .line = ui::color(OrvanColor::hairline, this),
                      .radius = box.height() / 2,
                      .inset = 0.5});
        painter.setPen(ui::color(label, this));
        QFont shown = font();
        const QFontMetricsF metrics(shown);
        const double room = box.width() - 8;
        const double wanted = metrics.horizontalAdvance(text());
        // Shrinks a label that is too wide, down to 0.7 of its size at the least. With 30 of room,
        // a label 40 wide is scaled by 0.75, taking 14 pixels to 10; one 60 wide stops at 0.7 and
        // may still overrun. Testing wanted for more than 0 keeps an empty label out of the
        // division.
        if (wanted > room && wanted > 0) {
            const double scale = std::max(0.7, room / wanted);
            // A QFont has its size in pixels or in points, and pixelSize() is -1 for the latter,
            // so the scale goes to whichever one is set.
            if (shown.pixelSize() > 0) {
                shown.setPixelSize(std::max(1, static_cast<int>(shown.pixelSize() * scale)));
            } else {
                shown.setPointSizeF(shown.pointSizeF() * scale);
            }
        }
        painter.setFont(shown);
        painter.drawText(box, Qt::AlignCenter, text());
    }

private:
    int row_;
    int column_;
    bool accented_ = false;
};

// The labels are also the commands given to CalculatorModel::press, so changing one here changes
// what its key does. Second swaps labels in place without moving any key, and the angle key shows
// the unit now in force rather than the one it would switch to. Needs no view, so it can be called
// on its own.
std::array<std::array<std::string, 10>, 5> CalculatorView::keyRows(bool second, bool degrees,
                                                                   const std::string& decimal) {
    auto pick = [second](const char* off, const char* on) { return std::string(second ? on : off); };
    return {{
        {"(", ")", "mc", "m+", "m−", "mr", "⌫", "C", "%", "÷"},
        {"2nd", "x²", "x³", "xʸ", pick("eˣ", "yˣ"), pick("10ˣ", "2ˣ"), "7", "8", "9", "×"},
        {"1/x", "²√x", "³√x", "ʸ√x", pick("ln", "logᵧ"), pick("log", "log₂"), "4", "5", "6", "−"},
        {"x!", pick("sin", "sin⁻¹"), pick("cos", "cos⁻¹"), pick("tan", "tan⁻¹"), "e", "EE", "1", "2", "3", "+"},
        {"Rand", pick("sinh", "sinh⁻¹"), pick("cosh", "cosh⁻¹"), pick("tanh", "tanh⁻¹"), "π", degrees ? "Deg" : "Rad",
         "±", "0", decimal, "="},
    }};
}

CalculatorView::CalculatorView(CalculatorModel& model, ToolHost& host, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("calculator");
    const QString point = QLocale().decimalPoint();
    // Keeps the point key labelled even when the locale gives no separator.
    decimal_ = point.isEmpty() ? "." : point.toStdString();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    // History column.
    historyColumn_ = new QWidget(this);
    historyColumn_->setObjectName("calculatorHistory");
    historyColumn_->setFixedWidth(170);
    auto* history = new QVBoxLayout(historyColumn_);
    history->setContentsMargins(14, 14, 14, 14);
    history->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(new ToolLabel("History", ui::font(12, QFont::DemiBold), OrvanColor::textPrimary, Qt::AlignLeft,
                                    historyColumn_));
    header->addStretch(1);
    clearHistory_ = new ToolTextButton(
        "Clear", ui::font(12), OrvanColor::textPrimary, [this] { model_.clearHistory(); }, historyColumn_);
    clearHistory_->setObjectName("clearHistory");
    header->addWidget(clearHistory_);
    history->addLayout(header);
    auto* empty =
        new ui::TextView("Your calculations appear here.", ui::font(12), OrvanColor::textSecondary, 0, historyColumn_);
    historyEmpty_ = empty;
    historyEmpty_->setObjectName("historyEmpty");
    history->addSpacing(8);
    history->addWidget(historyEmpty_);
    auto* scroll = new QScrollArea(historyColumn_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it.
    historyRows_ = new ui::RowStack;
    historyRows_->setAutoFillBackground(false);
    historyRows_->column()->setSpacing(18);
    historyRows_->column()->addStretch(1);
    scroll->setWidget(historyRows_);
    historyScroll_ = scroll;
    history->addWidget(scroll, 1);
    history->addStretch(0);
    // Has to agree with historyShown_ being false at the start, because setHistoryShown() does
    // nothing when asked for the state it already holds.
    historyColumn_->setVisible(false);
    body->addWidget(historyColumn_);

    // Main column.
    auto* main = new QVBoxLayout;
    main->setContentsMargins(14, 14, 14, 14);
    main->setSpacing(12);
    auto* top = new QHBoxLayout;
    auto* toggle = new ui::OrvanIconButton(
        "sidebar.left", "Calculation history", 28, QString("Calculation history"),
        [this] { setHistoryShown(!historyShown_); }, this);
    toggle->setObjectName("historyToggle");
    top->addWidget(toggle);
    top->addStretch(1);
    angle_ = new ToolLabel("Radians", ui::font(11), OrvanColor::textSecondary, Qt::AlignRight, this);
    angle_->setObjectName("angleUnit");
    top->addWidget(angle_);
    main->addLayout(top);

    field_ = new ui::TextField(this);
    field_->setObjectName("expression");
    field_->setFrame(false);
    field_->setPlaceholderText("0");
    field_->setFont(ui::font(30));
    field_->setAlignment(Qt::AlignRight);
    field_->setAccessibleName("Expression");
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet("background: transparent;");
    // Without the filter, eventFilter() would never see the field's focus change and the model's
    // editing flag would go stale.
    field_->installEventFilter(this);
    // textEdited comes from the person's typing and not from setText(), so the text refresh()
    // writes into the field doesn't return to the model as an edit.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setExpression(text.toStdString()); });
    main->addWidget(field_);

    // Starts as a space, not empty, so that the line keeps its height when there is no value to
    // show.
    preview_ = new ToolLabel(" ", ui::font(18), OrvanColor::textSecondary, Qt::AlignRight, this);
    preview_->setObjectName("preview");
    main->addWidget(preview_);

    auto* pad = new QGridLayout;
    pad->setHorizontalSpacing(6);
    pad->setVerticalSpacing(7);
    // The keys go into keys_ row by row; refresh() relies on this order to find each key's label
    // from its index.
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 10; ++column) {
            auto* key = new CalculatorKey(row, column, this);
            // The label is read at click time, since 2nd and the angle key change it. The click
            // may have taken the focus from the field, so it is given back to let typing go on.
            connect(key, &QPushButton::clicked, this, [this, key] {
                model_.press(key->text().toStdString());
                focusField();
            });
            pad->addWidget(key, row, column);
            keys_.push_back(key);
        }
    }
    main->addLayout(pad);
    main->addStretch(1);
    body->addLayout(main, 1);

    outer->addWidget(new Hairline(false, this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 14, 14, 14);
    footer->setSpacing(18);
    copy_ = new ToolTextButton(
        "Copy result", ui::font(11), OrvanColor::textPrimary, [this] { model_.insertResult(false); }, this);
    copy_->setObjectName("copyResult");
    insert_ = new ToolTextButton(
        "Ctrl+↩ Insert", ui::font(11), OrvanColor::textPrimary, [this] { model_.insertResult(true); }, this);
    insert_->setObjectName("insertResult");
    footer->addWidget(copy_);
    footer->addWidget(insert_);
    footer->addStretch(1);
    auto* hint =
        new ToolLabel("↩ Calculate · ← → Sections", ui::font(11), OrvanColor::textSecondary, Qt::AlignRight, this);
    hint->setObjectName("calculatorHint");
    footer->addWidget(hint);
    outer->addLayout(footer);

    // Diffs that arrive before the rows exist are skipped; the first build takes the whole history
    // as it stands then, so none is lost.
    historyChanged_ = model_.historyRows().observe([this] {
        if (historyBuilt_) applyHistory(model_.historyRows().lastDiff());
    });
    modelChanged_ = model_.changes().observe([this] { refresh(); });
    sessionTick_ = host.observeSessionTick([this] { focusField(); });
    // The keys are created blank and get their first labels here.
    refresh();
}

CalculatorView::~CalculatorView() = default;

// Opening the column for the first time also builds its rows, through refreshHistory(); hiding it
// later keeps them, and they go on following the model.
void CalculatorView::setHistoryShown(bool shown) {
    if (historyShown_ == shown) return;
    historyShown_ = shown;
    historyColumn_->setVisible(shown);
    refreshHistory();
}

void CalculatorView::focusField() {
    if (!field_->hasFocus()) field_->setFocus(Qt::OtherFocusReason);
}

// Focus waits for the next turn of the event loop, when showing has finished. Passing this as the
// timer's context drops the call if the view is gone by then.
void CalculatorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { focusField(); });
}

bool CalculatorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        // A focus that leaves the window for a moment (a menu, another window) is not the person's choice.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Tabbing out of the field ends editing, while switching to another window leaves the flag
        // on. Focus moved by refresh() passes through here as well, but reports the state the
        // model already has.
        if (focused || (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)) {
            model_.setEditing(focused);
        }
    }
    // The event is watched, not consumed, so the field still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

void CalculatorView::refresh() {
    const QString expression = q(model_.expression());
    // setText() moves the cursor to the end. Writing it when nothing differs would throw the
    // cursor there after each character typed in the middle of the expression.
    if (field_->text() != expression) field_->setText(expression);
    // A view that isn't visible leaves the focus alone; showEvent() asks for it later.
    if (model_.editing() && !field_->hasFocus() && isVisible()) field_->setFocus(Qt::OtherFocusReason);
    if (!model_.editing() && field_->hasFocus()) field_->clearFocus();
    angle_->setText(model_.degrees() ? "Degrees" : "Radians");

    const std::optional<std::string> value = model_.preview();
    // A message hides the value but doesn't disable the buttons: after a failed "=", typing
    // sqrt(16) by hand leaves the message up while Copy and Insert work on the 4.
    preview_->setText(model_.error() ? q(*model_.error()) : value ? q(*value) : QString(" "));
    copy_->setEnabled(value.has_value());
    insert_->setEnabled(value.has_value());

    const auto rows = keyRows(model_.second(), model_.degrees(), decimal_);
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        // Ten labels to a row: key 48 takes rows[4][8], the decimal separator.
        const std::string& label = rows[i / 10][i % 10];
        keys_[i]->setLabel(q(label), label == "2nd" && model_.second());
    }
    refreshHistory();
}

void CalculatorView::refreshHistory() {
    const auto& history = model_.history();
    clearHistory_->setEnabled(!history.empty());
    historyEmpty_->setVisible(history.empty());
    historyScroll_->setVisible(!history.empty());
    // The rows are built the first time the history shows; from then on they follow the model's.
    if (!historyShown_ || historyBuilt_) return;
    // From here on the observer applies later diffs itself; building a second time would add every
    // row twice.
    historyBuilt_ = true;
    applyHistory(ui::RowDiff::allInserted(model_.historyRows().size()));
}

// Brings the row widgets in line with the model's keys. The first callback makes the widget for an
// inserted row; rows the diff doesn't name keep theirs.
void CalculatorView::applyHistory(const ui::RowDiff& diff) {
    const ui::KeyedRows<CalculatorModel::Entry>& history = model_.historyRows();
    historyRows_->apply(
        history.keys(), diff,
        [this, &history](std::size_t i) -> QWidget* {
            // A copy, because the click handler outlives this call and the index i shifts as newer
            // entries come in on top.
            const CalculatorModel::Entry entry = history[i];
            auto* row = new ui::OrvanPlainButton(8);
            row->setObjectName("history:" + q(entry.id.lowercase()));
            row->setAccessibleName(q(entry.expression + " = " + entry.result));
            auto* lines = new QVBoxLayout(row);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(4);
            // Qt counts milliseconds from the Unix epoch and shows the date in local time.
            const QDateTime date = QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(entry.date.time_since_epoch()).count());
            lines->addWidget(new ToolLabel(QLocale().toString(date.date(), QLocale::ShortFormat), ui::font(10.5),
                                           OrvanColor::textTertiary, Qt::AlignLeft, row));
            lines->addWidget(
                new ToolLabel(q(entry.expression), ui::font(12), OrvanColor::textSecondary, Qt::AlignLeft, row));
            lines->addWidget(new ToolLabel(q(entry.result), ui::font(12, QFont::DemiBold), OrvanColor::textPrimary,
                                           Qt::AlignLeft, row));
            // The button has no text of its own, so its height has to come from the three labels
            // laid out inside it.
            row->setMinimumHeight(lines->sizeHint().height());
            // The labels let the mouse through, so a click anywhere on them lands on the row's
            // button.
            for (QWidget* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
            // With the row as context the connection ends when the row is removed.
            QObject::connect(row, &QPushButton::clicked, row, [this, entry] { model_.recall(entry); });
            return row;
        },
        [](QWidget*, std::size_t) {});  // an entry never changes
}

}  // namespace orvan
