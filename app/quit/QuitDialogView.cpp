#include "app/quit/QuitDialogView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/WorkLines.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

QuitDialogContent QuitDialogContent::of(const QuitWork& work) {
    QuitDialogContent c;
    const bool recording = work.recording.has_value();
    c.icon = recording ? "mic" : "exclamationmark.circle";
    c.tile = recording ? OrvanColor::madder : OrvanColor::saffron;
    c.iconColor = recording ? OrvanColor::madderText : OrvanColor::saffronText;
    c.title = recording && work.folderQuestions == 0 && work.uploads == 0 ? "Quit Orvan while a recording runs?"
                                                                          : "Quit Orvan?";
    const bool single = work.isSingleKind();
    if (recording) {
        if (single) {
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
    c.lines.push_back({"cloud", OrvanColor::textTertiary, "", "Answers and research keep running on your account."});
    c.stayButton = recording ? "Keep recording" : "Cancel";
    c.quitButton = recording ? "Finish and quit" : "Quit";
    c.quitIsDanger = recording;
    return c;
}

namespace {

QWidget* makeLineBox(const std::vector<ui::WorkLine>& lines, QWidget* parent) {
    auto* box = new ui::WorkLineBox(lines, "QuitLine", parent);
    box->setObjectName("QuitLines");
    return box;
}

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
    header->addWidget(new ui::SymbolTile(c.icon, c.iconColor, c.tile, 0.2, this), 0, Qt::AlignTop);
    auto* title = new QLabel(QString::fromStdString(c.title), this);
    title->setObjectName("QuitTitle");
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
    auto* stay = new ui::OrvanButton(QString::fromStdString(c.stayButton), {OrvanButtonKind::secondary}, this);
    stay->setObjectName("QuitStay");
    auto* quit = new ui::OrvanButton(QString::fromStdString(c.quitButton),
                                     {c.quitIsDanger ? OrvanButtonKind::danger : OrvanButtonKind::primary}, this);
    quit->setObjectName("QuitConfirm");
    buttons->addWidget(stay);
    buttons->addWidget(quit);
    stack->addLayout(buttons);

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

void QuitDialogView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

}  // namespace orvan
