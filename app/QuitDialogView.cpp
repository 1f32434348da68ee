/*
 * Turns the work still under way at quit time into the wording of a confirmation dialog, then
 * builds the widget that shows it and reports the choice. QuitDialogContent::of does the deciding
 * without touching a widget: it picks icon, colours, title, lines and button labels from the
 * QuitWork it is given. The QuitDialogView constructor runs it once and hands the result to the
 * tile, the line list and the buttons, which copy what they need, so later changes to the work
 * don't reach an open dialog. Buttons and shortcuts all end in the one answer callback, with true
 * for quitting and false for staying.
 */
#include "app/QuitDialogView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

// Each kind of pending work adds at most one line, in the order recording, folder questions,
// uploads. With a recording "Standup" and 2 uploads, and isSingleKind false, the lines are
// "Standup is recording — Finish uploads the rest first.", "2 recordings wait to upload; they
// continue next time." and the closing cloud line, under the title "Quit Orvan?".
QuitDialogContent QuitDialogContent::of(const QuitWork& work) {
    QuitDialogContent c;
    const bool recording = work.recording.has_value();
    c.icon = recording ? "mic" : "exclamationmark.circle";
    c.tile = recording ? OrvanColor::madder : OrvanColor::saffron;
    c.iconColor = recording ? OrvanColor::madderText : OrvanColor::saffronText;
    // The title mentions the recording only when it is the sole thing pending; with 1 upload
    // beside it the general title is used and the lines carry the detail.
    c.title = recording && work.folderQuestions == 0 && work.uploads == 0 ? "Quit Orvan while a recording runs?"
                                                                          : "Quit Orvan?";
    const bool single = work.isSingleKind();
    if (recording) {
        if (single) {
            // The single form splits into a bold part and a plain part that are joined without a
            // separator, so the plain part has to begin with its own space.
            c.lines.push_back({"mic", OrvanColor::madderText, work.recording->title,
                               " is recording (" + work.recording->elapsed +
                                   "). Quitting stops capture; Finish uploads the rest first."});
        } else {
            c.lines.push_back({"mic", OrvanColor::madderText, "",
                               work.recording->title + " is recording \u2014 Finish uploads the rest first."});
        }
    }
    if (work.folderQuestions >= 1) {
        const int n = work.folderQuestions;
        const std::string count = std::to_string(n);
        // For n = 3 the single form reads "3 questions about a folder stop now and continue when
        // you open Orvan."; noun and verb are both switched on n == 1, so a change to one half
        // needs the same change in the other.
        if (single) {
            c.lines.push_back({"folder", OrvanColor::saffronText,
                               n == 1 ? "1 question about a folder" : count + " questions about a folder",
                               n == 1 ? " stops now and continues when you open Orvan."
                                      : " stop now and continue when you open Orvan."});
        } else {
            c.lines.push_back({"folder", OrvanColor::saffronText, "",
                               n == 1 ? "1 folder question stops now and continues next time."
                                      : count + " folder questions stop now and continue next time."});
        }
    }
    if (work.uploads > 0) {
        const int n = work.uploads;
        const std::string count = std::to_string(n);
        if (single) {
            c.lines.push_back({"mic", OrvanColor::saffronText, n == 1 ? "1 recording" : count + " recordings",
                               n == 1 ? " waits to upload from this computer; it continues next time."
                                      : " wait to upload from this computer; they continue next time."});
        } else {
            c.lines.push_back({"mic", OrvanColor::saffronText, "",
                               n == 1 ? "1 recording waits to upload; it continues next time."
                                      : count + " recordings wait to upload; they continue next time."});
        }
    }
    // Added whatever the work is, so the list has at least one row even when nothing is pending.
    c.lines.push_back({"cloud", OrvanColor::textTertiary, "", "Answers and research keep running on your account."});
    c.stayButton = recording ? "Keep recording" : "Cancel";
    c.quitButton = recording ? "Finish and quit" : "Quit";
    // Also decides the keyboard behaviour in the view: a dangerous quit gets no Return or Enter
    // shortcut.
    c.quitIsDanger = recording;
    return c;
}

namespace {

// A symbol drawn at a size in one palette colour, hidden from accessibility.
class SymbolView final : public QWidget {
public:
    SymbolView(std::string name, double points, OrvanColor color, QSize size, QWidget* parent)
        : QWidget(parent), name_(std::move(name)), points_(points), color_(color) {
        setFixedSize(size);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::drawSymbol(painter, name_, QRectF(rect()), points_, ui::color(color_, this));
    }

private:
    std::string name_;
    double points_;
    OrvanColor color_;
};

// The 36 × 36 tile behind the header icon.
class IconTile final : public QWidget {
public:
    IconTile(const QuitDialogContent& c, QWidget* parent) : QWidget(parent), tile_(c.tile) {
        setFixedSize(36, 36);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolView(c.icon, 14, c.iconColor, QSize(36, 36), this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = ui::color(tile_, this);
        // Scales the colour's own alpha instead of replacing it: an opaque colour ends at 0.2, one
        // at 0.5 ends at 0.1.
        fill.setAlphaF(fill.alphaF() * 0.2f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, fill);
    }

private:
    OrvanColor tile_;
};

// The rounded list of lines, with hairline rules between rows.
class LineList final : public QWidget {
public:
    LineList(const QuitDialogContent& c, QWidget* parent) : QWidget(parent) {
        setObjectName("QuitLines");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const QuitDialogContent::Line& line : c.lines) {
            auto* row = new QWidget(this);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(14, 10, 14, 10);
            h->setSpacing(10);
            // The symbol sits in a narrow column of its own with a stretch below it, which keeps
            // it beside the first line of text when the label wraps over several lines.
            auto* symbolColumn = new QWidget(row);
            symbolColumn->setFixedWidth(14);
            auto* v = new QVBoxLayout(symbolColumn);
            v->setContentsMargins(0, 2, 0, 0);
            v->addWidget(new SymbolView(line.symbol, 12, line.color, QSize(14, 16), symbolColumn));
            v->addStretch();
            h->addWidget(symbolColumn, 0, Qt::AlignTop);
            auto* text = new QLabel(row);
            text->setObjectName("QuitLine");
            text->setTextFormat(Qt::RichText);
            text->setWordWrap(true);
            text->setFont(ui::font(13));
            QString html;
            // The label is rich text, so title and wording are escaped before the tags go round
            // them; a recording named "A<B" would otherwise be read as markup.
            if (!line.bold.empty()) html += "<b>" + QString::fromStdString(line.bold).toHtmlEscaped() + "</b>";
            html += QString::fromStdString(line.text).toHtmlEscaped();
            text->setText("<div style=\"line-height: 117%\">" + html + "</div>");
            QPalette palette = text->palette();
            // This colour is fixed when the row is built, unlike the colours in the paintEvent
            // methods, which are looked up at each paint.
            palette.setColor(QPalette::WindowText, ui::color(OrvanColor::textSecondary, ui::appearanceOf(parent)));
            text->setPalette(palette);
            h->addWidget(text, 1);
            layout->addWidget(row);
            rows_.push_back(row);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Insetting by half a pixel keeps the 1-pixel outline inside the widget: its centre lies
        // at 0.5, so it covers 0 to 1 and isn't cut at the edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(path, ui::color(OrvanColor::subtleFill, this));
        painter.setPen(QPen(ui::color(OrvanColor::hairline, this), 1));
        painter.drawPath(path);
        // Starts at 1 because a rule belongs above each row but the first. The rows' positions
        // come from the layout, so they are read at paint time and not stored.
        for (std::size_t i = 1; i < rows_.size(); ++i) {
            const int y = rows_[i]->geometry().top();
            painter.drawLine(QPointF(0, y + 0.5), QPointF(width(), y + 0.5));
        }
    }

private:
    // Kept for painting only; the rows are child widgets, and Qt deletes them with this list.
    std::vector<QWidget*> rows_;
};

}  // namespace

QuitDialogView::QuitDialogView(const QuitWork& work, std::function<void(bool)> answer, QWidget* parent)
    : QWidget(parent) {
    setObjectName("QuitDialogView");
    const QuitDialogContent c = QuitDialogContent::of(work);
    setFixedWidth(440);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new IconTile(c, this), 0, Qt::AlignTop);
    auto* title = new QLabel(QString::fromStdString(c.title), this);
    title->setObjectName("QuitTitle");
    title->setFont(ui::font(15, QFont::DemiBold));
    title->setContentsMargins(0, 8, 0, 0);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, ui::color(OrvanColor::textPrimary, ui::appearanceOf(this)));
    title->setPalette(palette);
    header->addWidget(title, 1, Qt::AlignTop);
    stack->addLayout(header);
    stack->addWidget(new LineList(c, this));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* stay = new ui::OrvanButton(QString::fromStdString(c.stayButton), {OrvanButtonKind::secondary}, this);
    stay->setObjectName("QuitStay");
    auto* quit = new ui::OrvanButton(QString::fromStdString(c.quitButton),
                                     {c.quitIsDanger ? OrvanButtonKind::danger : OrvanButtonKind::primary}, this);
    quit->setObjectName("QuitConfirm");
    buttons->addWidget(stay);
    buttons->addWidget(quit);
    stack->addLayout(buttons);

    // Each handler holds its own copy of answer, so the constructor's argument need not live on.
    // The view only reports the choice; it doesn't close or hide itself.
    QObject::connect(stay, &QPushButton::clicked, this, [answer] { answer(false); });
    QObject::connect(quit, &QPushButton::clicked, this, [answer] { answer(true); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    QObject::connect(escape, &QShortcut::activated, this, [answer] { answer(false); });
    // Sized to its content: the width is fixed, the wrapped lines decide the height.
    setFixedHeight(heightForWidth(440));
    // With a recording running, quitting takes a deliberate press of the button, while Escape
    // still means stay. Otherwise both the main Return key and the keypad's Enter confirm, which
    // Qt treats as two different keys.
    if (!c.quitIsDanger) {
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* ret = new QShortcut(QKeySequence(key), this);
            QObject::connect(ret, &QShortcut::activated, this, [answer] { answer(true); });
        }
    }
}

void QuitDialogView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

}  // namespace orvan
