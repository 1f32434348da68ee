// snap_ui_snapshots <folder> [name...]: renders the design system's views in their main states, in the dark
// and the light appearance, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/design/Indicators.h"
#include "ui/design/InfoTip.h"
#include "ui/design/KeycapView.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan::ui {
namespace {

// Logical pixels, used around the stage's content, around a sheet and below a popup that makes its
// image grow.
constexpr int margin = 16;

// A window on the palette's background holding one view, shown offscreen.
class Stage final : public QWidget {
public:
    // The fill is a palette reference looked up at each paint through the widget, so the stage
    // follows the appearance its widget is in.
    explicit Stage(ColorRef fill = OrvanColor::background) : fill_(fill) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(margin, margin, margin, margin);
        layout_->setSpacing(10);
    }
    // The layout gives the widget to the stage as its parent, so callers pass a bare new and the
    // stage deletes it. The concrete type is returned so a caller can go on to set its state.
    template <class W>
    W* add(W* widget) {
        // Left alignment keeps the widget at its preferred width. A view that should span the
        // stage is added through layout() instead, which gives it the full width.
        layout_->addWidget(widget, 0, Qt::AlignLeft);
        return widget;
    }
    // Hides QWidget's function of the same name to give the box layout without a cast.
    QVBoxLayout* layout() const { return layout_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), color(fill_, this));
    }

private:
    ColorRef fill_;
    QVBoxLayout* layout_;
};

// Stands in for a pointer, which an offscreen window does not get. sendEvent delivers the event
// before it returns and does not take ownership, so the event can live on the stack.
void hover(QWidget* widget) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(widget, &enter);
}

// Gives the widget keyboard focus as Tab would (the window may have handed it focus silently when it opened).
void keyboardFocus(QWidget* widget) {
    // Setting focus on a widget that already has it does nothing, so no focus event with the Tab
    // reason would arrive. Clearing it first makes the next call count.
    widget->clearFocus();
    widget->setFocus(Qt::TabFocusReason);
}

// Shows the stage, lets it lay out and returns its image with any open popup drawn where it sits.
QWidget* focusOnShow = nullptr;  // the widget to focus with the keyboard once its stage is shown

// Shows and activates the stage, gives the waiting widget its focus, lets pending events run and
// only then grabs. Popups are windows of their own and missing from that grab, so they are grabbed
// one by one and painted over it at their offset from the stage.
QImage capture(QWidget& stage) {
    stage.show();
    stage.activateWindow();
    (void)QTest::qWaitForWindowExposed(&stage);
    // The exchange empties the variable, so the focus goes to one capture only and no pointer is
    // left behind when the stage and its widgets are deleted.
    if (focusOnShow != nullptr) keyboardFocus(std::exchange(focusOnShow, nullptr));
    // Layout, focus and repaint events may still be queued; without this the grab could show the
    // state before them.
    QCoreApplication::processEvents();
    QImage image = stage.grab().toImage();
    QPainter painter(&image);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &stage || !top->isVisible() || !(top->windowFlags() & Qt::Popup)) continue;
        // Both positions are on the screen, so their difference is the popup's place in the
        // stage's logical pixels.
        const QPoint at = top->pos() - stage.pos();
        const QImage popup = top->grab().toImage();
        // Make room below when the popup reaches past the stage.
        const int needed = at.y() + popup.height() / std::max(1, static_cast<int>(popup.devicePixelRatio())) + margin;
        if (needed > stage.height()) {
            // The image is about to be replaced, which must not happen under an active painter. It
            // is started again on the taller image below.
            painter.end();
            // QImage is sized in device pixels, so the logical height is multiplied by the ratio.
            // The width is already in device pixels and stays as it is.
            QImage taller(image.width(), static_cast<int>(needed * image.devicePixelRatio()), image.format());
            // Set before painting, so the copy and the popup are placed in logical pixels like the
            // first image.
            taller.setDevicePixelRatio(image.devicePixelRatio());
            taller.fill(color(OrvanColor::background, &stage));
            QPainter copy(&taller);
            copy.drawImage(QPoint(0, 0), image);
            copy.end();
            image = taller;
            painter.begin(&image);
        }
        painter.drawImage(at, popup);
    }
    painter.end();
    stage.hide();
    return image;
}

// A sheet of captioned images in rows.
class Sheet {
public:
    // Starts a row, and the cells added next go into it. It must come before the first add, which
    // takes the last row and has no check for an empty sheet.
    void row(const QString& title) { rows_.push_back({title, {}}); }
    void add(const QString& caption, QImage image) { rows_.back().cells.push_back({caption, std::move(image)}); }

    // Goes through the rows twice, once to measure the sheet and once to draw it. Both passes
    // advance by the same steps (a caption band, the tallest image of the row and a gap of 12), so
    // a change to one must be made in the other or cells are cut off.
    QImage render(Appearance appearance) const {
        const QFont captionFont = ui::font(11, QFont::Medium);
        const int captionHeight = 18;
        double dpr = 1;
        int width = 0;
        int height = margin;
        for (const Row& r : rows_) {
            // The title column takes 140 after the margin. Two images 100 wide then give 16 + 140
            // + 2 × 108 = 372, and 388 with the right margin.
            int rowWidth = margin + 140;
            int rowHeight = 0;
            for (const Cell& c : r.cells) {
                // The ratio of the last cell serves the whole sheet, so the images are expected to
                // share one ratio.
                dpr = c.image.devicePixelRatio();
                rowWidth += static_cast<int>(c.image.width() / dpr) + 8;
                rowHeight = std::max(rowHeight, static_cast<int>(c.image.height() / dpr));
            }
            width = std::max(width, rowWidth + margin);
            // A single row 60 high gives 16 + 18 + 60 + 12 = 106, to which the bottom margin is
            // added when the image is made. A row without cells still takes 30.
            height += captionHeight + rowHeight + 12;
        }
        QImage sheet(static_cast<int>(width * dpr), static_cast<int>((height + margin) * dpr), QImage::Format_ARGB32);
        // From here on the painter takes logical coordinates, the same ones the measuring pass
        // added up.
        sheet.setDevicePixelRatio(dpr);
        sheet.fill(color(OrvanColor::background, appearance));
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(captionFont);
        int y = margin;
        for (const Row& r : rows_) {
            painter.setPen(color(OrvanColor::textPrimary, appearance));
            // Starts below the caption band, so the title lines up with the top of the images and
            // not with their captions.
            painter.drawText(QRect(margin, y + captionHeight, 140, 40), Qt::AlignLeft | Qt::AlignTop, r.title);
            int x = margin + 140;
            int rowHeight = 0;
            for (const Cell& c : r.cells) {
                painter.setPen(color(OrvanColor::textTertiary, appearance));
                // A point gives the text's baseline, here 12 down in the caption band of 18, while
                // the rectangle used for the title gives its top.
                painter.drawText(QPointF(x, y + 12), c.caption);
                painter.drawImage(QPoint(x, y + captionHeight), c.image);
                x += static_cast<int>(c.image.width() / dpr) + 8;
                rowHeight = std::max(rowHeight, static_cast<int>(c.image.height() / dpr));
            }
            y += captionHeight + rowHeight + 12;
        }
        return sheet;
    }

private:
    struct Cell {
        QString caption;
        QImage image;
    };
    struct Row {
        QString title;
        std::vector<Cell> cells;
    };
    std::vector<Row> rows_;
};

// Shows the button kinds as rows and their states as columns, then one stage with the size, fill
// and label options. The appearance goes only to the sheet; the buttons and stages take theirs
// from the widgets, so it has to be in force before this runs.
QImage buttons(Appearance appearance) {
    Sheet sheet;
    const std::pair<OrvanButtonKind, QString> kinds[] = {
        {OrvanButtonKind::secondary, "secondary"}, {OrvanButtonKind::primary, "primary"},
        {OrvanButtonKind::quiet, "quiet"},         {OrvanButtonKind::record, "record"},
        {OrvanButtonKind::danger, "danger"},
    };
    const QString states[] = {"normal", "hovered", "pressed", "disabled", "focused"};
    for (const auto& [kind, name] : kinds) {
        sheet.row(name);
        for (const QString& state : states) {
            // A new stage and button for each cell, so no state carries over into the next
            // picture.
            Stage stage;
            auto* button =
                stage.add(new OrvanButton(kind == OrvanButtonKind::record ? "Record" : "Continue", {.kind = kind}));
            if (state == "hovered") hover(button);
            // Sets the pressed look without a click, so nothing is triggered.
            if (state == "pressed") button->setDown(true);
            if (state == "disabled") button->setEnabled(false);
            // Focus can be given only once the window is shown, so the button is left for capture
            // to pick up.
            if (state == "focused") focusOnShow = button;
            sheet.add(state, capture(stage));
        }
    }
    sheet.row("compact, fill");
    {
        Stage stage;
        // Leaves 320 - 2 × 16 = 288 for the buttons.
        stage.setFixedWidth(320);
        stage.add(new OrvanButton("Cancel", {.kind = OrvanButtonKind::secondary, .height = 24, .fontSize = 12}));
        // Goes to the layout without an alignment, so it gets all of that width; through add() it
        // would stay at its preferred width.
        stage.layout()->addWidget(
            new OrvanButton("Import and transcribe", {.kind = OrvanButtonKind::primary, .fill = true}));
        stage.add(new OrvanButton("Show details", {.kind = OrvanButtonKind::quiet, .strongLabel = true}));
        stage.add(new OrvanButton("Delete everywhere",
                                  {.kind = OrvanButtonKind::quiet, .color = ColorRef(OrvanColor::madderText)}));
        sheet.add("24/12, fill, strong quiet, tinted quiet", capture(stage));
    }
    return sheet.render(appearance);
}

QImage controls(Appearance appearance) {
    Sheet sheet;
    sheet.row("switch");
    for (const auto& [caption, on, focused] : {std::tuple{"off", false, false},
                                               {"on", true, false},
                                               {"on, focused", true, true},
                                               {"off, disabled", false, false}}) {
        Stage stage;
        auto* toggle = stage.add(new OrvanSwitch("Launch at login"));
        toggle->setOn(on);
        if (focused) focusOnShow = toggle;
        // The caption itself decides this, so a reworded caption can change the state that is
        // drawn.
        if (QString(caption).contains("disabled")) toggle->setEnabled(false);
        sheet.add(caption, capture(stage));
    }
    sheet.row("icon button");
    // The numbers select the case: 1 hovers, 2 focuses, 3 changes the icon and makes the button 24
    // instead of 28, and 0 leaves it alone.
    for (const auto& [caption, state] : {std::pair{"normal", 0}, {"hovered", 1}, {"focused", 2}, {"size 24", 3}}) {
        Stage stage;
        auto* button = stage.add(new OrvanIconButton(state == 3 ? "pencil" : "xmark", "Close", state == 3 ? 24 : 28));
        if (state == 1) hover(button);
        if (state == 2) focusOnShow = button;
        sheet.add(caption, capture(stage));
    }
    sheet.row("info tip");
    {
        Stage stage;
        stage.add(new InfoTip("About the selection", "Explanation", 24));
        sheet.add("closed", capture(stage));
    }
    {
        Stage stage;
        stage.setFixedWidth(340);
        auto* tip = stage.add(new InfoTip("About the selection",
                                          "Orvan reads your selection only when you ask it to: with the launcher key, "
                                          "the Services menu or a shortcut of your own. Nothing is read in the "
                                          "background.",
                                          24));
        // Replaces the left alignment that add() gave the tip.
        stage.layout()->setAlignment(tip, Qt::AlignHCenter);
        // The click needs a tip that is shown and laid out, so the stage is opened here and not
        // first in capture. Showing it again there changes nothing, and the popup is already open
        // when capture looks for it.
        stage.show();
        (void)QTest::qWaitForWindowExposed(&stage);
        QTest::mouseClick(tip, Qt::LeftButton, {}, tip->rect().center());
        sheet.add("open", capture(stage));
    }
    return sheet.render(appearance);
}

// Puts three rows into one card, each with a different trailing widget, to show how titles and
// subtitles behave at a fixed width. The first row has no symbol, the second limits its subtitle
// to two lines and the third sets no limit.
QImage card(Appearance appearance) {
    Sheet sheet;
    sheet.row("card");
    Stage stage;
    stage.setFixedWidth(520);
    auto* card = new OrvanCard;
    card->addRow(new OrvanCardRow(
        {.title = "Orvan reads your selection and puts answers back.", .first = true, .minHeight = 44, .strong = true},
        new OrvanSwitch("Accessibility")));
    card->addRow(new OrvanCardRow(
        {.symbol = "mic",
         .title = "Microphone",
         .subtitle = "Records your side of a meeting, and the meeting’s sound from other "
                     "apps when you allow it. It stays on this computer until you upload it.",
         .subtitleLines = 2},
        new OrvanButton("Open Settings", {.kind = OrvanButtonKind::secondary, .height = 26, .fontSize = 12})));
    card->addRow(new OrvanCardRow({.symbol = "link",
                                   .title = "A title long enough that it has to be cut at the end of its one line",
                                   .subtitle = "Optional. The recording is linked to this address, and the subtitle "
                                               "wraps to as many lines as it needs because it has no line limit."},
                                  new OrvanTag({.text = "Ready", .tone = OrvanTone::green})));
    // Added without an alignment, so card and footer both take the full 520 - 2 × 16 = 488.
    stage.layout()->addWidget(card);
    stage.layout()->addWidget(new OrvanFooter);
    sheet.add("three rows, strong first, trailing switch, button and tag; footer below", capture(stage));
    return sheet.render(appearance);
}

// Gives each tone a row with every pairing of dot and small size, then one tag on an accent fill.
QImage tags(Appearance appearance) {
    Sheet sheet;
    const std::pair<OrvanTone, const char*> tones[] = {{OrvanTone::neutral, "neutral"},
                                                       {OrvanTone::madder, "madder"},
                                                       {OrvanTone::saffron, "saffron"},
                                                       {OrvanTone::green, "green"},
                                                       {OrvanTone::indigo, "indigo"}};
    const std::pair<OrvanTone, OrvanColor> dots[] = {{OrvanTone::neutral, OrvanColor::textTertiary},
                                                     {OrvanTone::madder, OrvanColor::madder},
                                                     {OrvanTone::saffron, OrvanColor::saffron},
                                                     {OrvanTone::green, OrvanColor::green},
                                                     {OrvanTone::indigo, OrvanColor::indigo}};
    for (const auto& [tone, name] : tones) {
        sheet.row(name);
        // Only a starting value: each tone listed above has an entry in dots, which replaces it. A
        // tone added to the first table alone would keep the indigo dot.
        ColorRef dot = OrvanColor::indigo;
        for (const auto& [t, c] : dots)
            if (t == tone) dot = c;
        for (const auto& [caption, withDot, small] : {std::tuple{"plain", false, false},
                                                      {"dot", true, false},
                                                      {"small", false, true},
                                                      {"small, dot", true, true}}) {
            Stage stage;
            stage.add(new OrvanTag({.text = small ? "Live" : "Recording",
                                    .tone = tone,
                                    .dot = withDot ? std::optional<ColorRef>(dot) : std::nullopt,
                                    .small = small}));
            sheet.add(caption, capture(stage));
        }
    }
    sheet.row("on accent");
    {
        // The accent variant is meant for a coloured ground, so this stage is filled with indigo
        // instead of the background.
        Stage stage(OrvanColor::indigo);
        stage.add(
            new OrvanTag({.text = "Uploading", .tone = OrvanTone::madder, .dot = ColorRef::white(), .onAccent = true}));
        sheet.add("any tone", capture(stage));
    }
    return sheet.render(appearance);
}

QImage keycaps(Appearance appearance) {
    Sheet sheet;
    sheet.row("key caps");
    {
        Stage stage;
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        // Drops the layout's default margins, which would add to the stage's own and shift the
        // caps against other cells.
        layout->setContentsMargins(0, 0, 0, 0);
        for (const char* key : {"Ctrl+Shift+F", "⏎", "Esc", "Alt+Space", "Ctrl+K"})
            layout->addWidget(new KeycapView(QString::fromUtf8(key), false));
        stage.add(row);
        sheet.add("on the background", capture(stage));
    }
    {
        Stage stage(OrvanColor::indigo);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        // The flag goes with the indigo stage above; the caps on the plain background pass false.
        // The text is read as UTF-8 because the return sign is not ASCII.
        for (const char* key : {"⏎", "Ctrl+⏎"}) layout->addWidget(new KeycapView(QString::fromUtf8(key), true));
        stage.add(row);
        sheet.add("on accent", capture(stage));
    }
    {
        Stage stage;
        stage.add(new OrvanButton("Finish", {.kind = OrvanButtonKind::primary}));
        auto* eyebrow = new Eyebrow("Recent recordings");
        stage.add(eyebrow);
        sheet.add("eyebrow", capture(stage));
    }
    return sheet.render(appearance);
}

// Paints the colour table straight into an image, with no widgets or sheet: a swatch, its name and
// its value for each entry, four to a line.
QImage palette(Appearance appearance) {
    const auto& table = OrvanPalette::table();
    const int columns = 4;
    const int cellWidth = 170;
    const int cellHeight = 64;
    // Rounds up, so a last line that is not full still gets its height: 9 entries give (9 + 3) / 4
    // = 3 lines.
    const int rows = static_cast<int>((table.size() + columns - 1) / columns);
    const double dpr = qApp->devicePixelRatio();
    // Four columns of 170 and two margins make 712 logical pixels, then scaled to device pixels.
    QImage sheet(static_cast<int>((columns * cellWidth + 2 * margin) * dpr),
                 static_cast<int>((rows * cellHeight + 2 * margin) * dpr), QImage::Format_ARGB32);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(color(OrvanColor::background, appearance));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(ui::font(11, QFont::Medium));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int x = margin + static_cast<int>(i % columns) * cellWidth;
        const int y = margin + static_cast<int>(i / columns) * cellHeight;
        const QRectF swatch(x, y, 40, 40);
        paintBox(painter, swatch,
                 {.fill = color(table[i].color, appearance), .line = color(OrvanColor::rule, appearance), .radius = 8});
        painter.setPen(color(OrvanColor::textPrimary, appearance));
        painter.drawText(QPointF(x + 48, y + 16),
                         QString::fromLatin1(table[i].name.data(), static_cast<int>(table[i].name.size())));
        const QColor c = color(table[i].color, appearance);
        painter.setPen(color(OrvanColor::textTertiary, appearance));
        // The hex form leaves out the alpha, so a translucent colour gets it as a percentage
        // behind: an alpha of 0.5 adds 50%. An opaque one shows the hex value alone.
        painter.drawText(QPointF(x + 48, y + 32),
                         c.name(QColor::HexRgb).toUpper() +
                             (c.alphaF() < 1 ? QString(" %1%").arg(std::lround(c.alphaF() * 100)) : QString()));
    }
    return sheet;
}

}  // namespace
}  // namespace orvan::ui

// Hands over functions and not finished images, because widgets and fonts can be used only once
// the application object exists, and none is made here. A new view needs a function that takes an
// appearance and a line in this list.
int main(int argc, char** argv) {
    using namespace orvan;
    using namespace orvan::ui;
    return ui::runSnapshots(argc, argv, "snap_ui_snapshots", [] {
        return std::vector<ui::SnapshotView>{
            {"buttons", buttons}, {"controls", controls}, {"card", card},
            {"tags", tags},       {"keycaps", keycaps},   {"palette", palette},
        };
    });
}
