// Widget tests of the design system, on Qt's offscreen platform.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "tests/support/ui/PaintLog.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Indicators.h"
#include "ui/design/InfoTip.h"
#include "ui/design/MenuLook.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Popover.h"
#include "ui/design/Rule.h"
#include "ui/design/SelectableText.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/design/Woven.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan::ui {
namespace {

// A shown window of a fixed width holding the widgets under test.
struct Window {
    // Order matters: the layout's initialiser uses the widget, so the widget must be declared
    // first. The widget owns the layout, hence the plain pointer.
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    QVBoxLayout* layout = new QVBoxLayout(widget.get());

    // The width is fixed so that measurements of wrapping and filling do not depend on what the
    // layout would like; the height stays free.
    explicit Window(int width = 520) { widget->setFixedWidth(width); }
    // Takes over the widget through the layout, which makes it a child of the window, and returns
    // it with its own type so that a test can create and keep it in one line.
    template <class W>
    W* add(W* w) {
        layout->addWidget(w);
        return w;
    }
    // Focus and key tests need an active window, and geometry is settled only once the window is
    // exposed, so tests measure after this call.
    void show() {
        widget->show();
        widget->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }
};

// The clickable area is the painted shape, not the bounding rectangle. The count stays at 1 after
// the first click, both for the corner and for the disabled button.
TEST(OrvanButtonTest, ClicksInsideTheRoundedShapeOnlyAndNotWhenDisabled) {
    Window w;
    int clicks = 0;
    auto* button = w.add(new OrvanButton("Continue", {.kind = OrvanButtonKind::primary}));
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    w.show();
    EXPECT_EQ(button->height(), 28);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicks, 1);
    // Inside the rectangle but outside the rounded outline, so the press must be ignored.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));  // the cut-off corner
    EXPECT_EQ(clicks, 1);
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicks, 1);
}

// One row holds a button as wide as its label and one that fills, to show that the second takes
// the space left over and the first does not grow.
TEST(OrvanButtonTest, WidthFollowsTheLabelOrFillsTheRowWithTheExactHeight) {
    Window w;
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    // Height and font size are given here, while the filled button keeps the default height of 28.
    auto* fitted = new OrvanButton("Cancel", {.kind = OrvanButtonKind::secondary, .height = 24, .fontSize = 12});
    auto* filled = new OrvanButton("Save", {.kind = OrvanButtonKind::primary, .fill = true});
    rowLayout->addWidget(fitted);
    rowLayout->addWidget(filled);
    w.add(row);
    // The same label in both kinds, so the text width cancels out and the difference is what the
    // record dot adds.
    auto* record = w.add(new OrvanButton("Record", {.kind = OrvanButtonKind::record}));
    auto* danger = w.add(new OrvanButton("Record", {.kind = OrvanButtonKind::danger}));
    w.show();
    EXPECT_EQ(fitted->height(), 24);
    EXPECT_EQ(fitted->width(), fitted->sizeHint().width());
    EXPECT_EQ(filled->height(), 28);
    // The row lies in a window 520 wide, so more than 300 can only come from filling, not from the
    // word "Save".
    EXPECT_GT(filled->width(), 300);
    EXPECT_EQ(record->sizeHint().width(), danger->sizeHint().width() + 14);  // the dot and its spacing
}

// A symbol before the label: the button grows by the symbol and its spacing, keeps its name, and the symbol
// takes the label's colour for every kind, with and without the pointer over it, in both appearances.
TEST(OrvanButtonTest, ASymbolStandsBeforeTheLabelInTheLabelsColour) {
    // Sum of the differences of the three channels: 0 for equal colours, 765 between black and
    // white. Alpha is left out, as the colours compared are already blended.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // Two appearances, five kinds and two pointer states make 20 combinations, each in a window of
    // its own.
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        for (const OrvanButtonKind kind : {OrvanButtonKind::secondary, OrvanButtonKind::primary, OrvanButtonKind::quiet,
                                           OrvanButtonKind::record, OrvanButtonKind::danger}) {
            for (const bool hover : {false, true}) {
                SCOPED_TRACE(::testing::Message() << (appearance == Appearance::dark ? "dark" : "light") << " kind "
                                                  << static_cast<int>(kind) << (hover ? " hovered" : ""));
                const OrvanButtonStyle style{.kind = kind, .height = 36, .fontSize = 13};
                Window w;
                setAppearance(w.widget.get(), appearance);
                // The button stands on the appearance's own background.
                QPalette backdrop = w.widget->palette();
                // Some fills let the ground show through, so the window must paint a known colour
                // beneath the button.
                backdrop.setColor(QPalette::Window, color(OrvanColor::background, appearance));
                w.widget->setPalette(backdrop);
                w.widget->setAutoFillBackground(true);
                // The same button without a symbol serves as the measure for what the symbol adds.
                auto* plain = w.add(new OrvanButton("Pause", style));
                auto* button = w.add(new OrvanButton("Pause", "pause", style));
                w.show();
                EXPECT_EQ(button->height(), 36);
                // One pixel of slack, because text widths are fractional and widget widths are
                // whole.
                EXPECT_NEAR(button->width() - plain->width(), symbolBoxSize(13) + OrvanButtonStyle::spacing, 1);
                // The symbol is decoration: the accessible name must stay the label alone.
                EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Pause");
                if (hover) {
                    // The event is sent straight to the button, so the hover look does not depend
                    // on where the real pointer is.
                    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                    QApplication::sendEvent(button, &enter);
                }
                // Grabbed from the window and cut to the button, so the backdrop behind it is in
                // the picture.
                const QImage image = w.widget->grab(button->geometry()).toImage();
                const OrvanButtonStyle::Colors colors = style.colors(hover);
                // The ground inside the border, and the label's colour over it.
                const QColor ground = image.pixelColor(4, image.height() / 2);  // inside the border
                // The label colour may be translucent, so it is compared as it looks once laid
                // over the ground.
                const QColor label = over(color(colors.label, appearance), ground);
                // Width of all that is centred in the button: symbol with its spacing, the text,
                // and the record dot with its spacing when the kind has one.
                const double content = (button->width() - plain->width()) +
                                       QFontMetricsF(button->font()).horizontalAdvance("Pause") +
                                       (style.showsRecordDot() ? OrvanButtonStyle::recordDotSize + 6 : 0);
                // The content is centred, so its left edge is half its width before the middle: a
                // button 100 wide with content of 76 starts at 50 - 38 = 12. With a record dot,
                // the symbol begins after the dot and its spacing.
                double left = button->width() / 2.0 - content / 2;
                if (style.showsRecordDot()) left += OrvanButtonStyle::recordDotSize + OrvanButtonStyle::spacing;
                // Thin strokes are blended at their edges, so most pixels are a mixture. The pixel
                // furthest from the ground is the nearest to the symbol's true colour.
                QColor strongest = ground;
                for (int x = static_cast<int>(left); x < static_cast<int>(left + symbolBoxSize(13)); ++x) {
                    for (int y = 0; y < image.height(); ++y) {
                        const QColor seen = image.pixelColor(x, y);
                        if (distance(seen, ground) > distance(strongest, ground)) strongest = seen;
                    }
                }
                // If label and ground were nearly alike, the next check would prove nothing. With
                // a distance of 90, the strongest pixel must lie less than 30 from the label.
                ASSERT_GT(distance(label, ground), 60);
                EXPECT_LT(distance(strongest, label), distance(label, ground) / 3);
                // The window's own look is taken off again while the window still exists.
                setAppearance(w.widget.get(), std::nullopt);
            }
        }
    }
    // Set later, the symbol widens the button; taken off, it is as wide as before.
    OrvanButton button("Resume", {});
    // The size hint can be read without showing the button, so this part needs no window.
    const int bare = button.sizeHint().width();
    button.setSymbol("play");
    EXPECT_GT(button.sizeHint().width(), bare);
    button.setSymbol("");
    EXPECT_EQ(button.sizeHint().width(), bare);
}

// A twin without the hint is the measure again: same symbol, label and style, so any difference
// comes from the hint.
TEST(OrvanButtonTest, AKeyHintStandsAfterTheLabelAndClicksOnItReachTheButton) {
    Window w;
    const OrvanButtonStyle style{.kind = OrvanButtonKind::primary, .height = 36, .fontSize = 13};
    auto* plain = w.add(new OrvanButton("Finish", "checkmark", style));
    auto* button = w.add(new OrvanButton("Finish", "checkmark", style));
    button->setKeyHint("Ctrl+Shift+F");
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    w.show();
    ASSERT_NE(button->keyHint(), nullptr);
    EXPECT_EQ(button->keyHint()->text(), "Ctrl+Shift+F");
    // The hint adds its own width and one spacing, nothing more.
    EXPECT_NEAR(button->width() - plain->width(), OrvanButtonStyle::spacing + button->keyHint()->sizeHint().width(), 1);
    // The hint is a child of the button, so its geometry is in the button's coordinates and can be
    // compared with the button's own rectangle.
    const QRect hint = button->keyHint()->geometry();
    EXPECT_TRUE(button->rect().contains(hint));
    // After the symbol and the label.
    EXPECT_NEAR(hint.left(),
                OrvanButtonStyle::horizontalPadding + symbolBoxSize(13) + 2 * OrvanButtonStyle::spacing +
                    QFontMetricsF(button->font()).horizontalAdvance("Finish"),
                2);
    // QRect::right() is one less than left plus width, which the tolerance of 2 takes in along
    // with rounding.
    EXPECT_NEAR(hint.right(), button->width() - OrvanButtonStyle::horizontalPadding, 2);
    QTest::mouseClick(button, Qt::LeftButton, {}, hint.center());
    EXPECT_EQ(clicks, 1);
    // An empty hint removes the child altogether, and the size goes back to that of the twin
    // rather than leaving a gap.
    button->setKeyHint({});
    EXPECT_EQ(button->keyHint(), nullptr);
    EXPECT_EQ(button->sizeHint(), plain->sizeHint());
}

// The ring follows keyboard focus. It is a separate widget in the window, so it can reach beyond
// the button's edges, and for that reason it must not take the mouse.
TEST(OrvanButtonTest, TabShowsTheFocusRingOutsideItAndTheRingLetsClicksThrough) {
    Window w;
    auto* first = w.add(new OrvanButton("One", {}));
    auto* second = w.add(new OrvanButton("Two", {}));
    int clicks = 0;
    QObject::connect(second, &QAbstractButton::clicked, [&] { ++clicks; });
    w.show();
    // The window gives focus to its first control when it opens. That is no use of the keyboard,
    // so no ring may appear for it.
    ASSERT_TRUE(first->hasFocus());
    EXPECT_EQ(FocusRing::shownIn(w.widget.get()), nullptr);  // the focus a window hands out when it opens
    QTest::keyClick(w.widget.get(), Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    // Looked up anew after each change of focus, because there may be no ring at all.
    FocusRing* ring = FocusRing::shownIn(w.widget.get());
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->target(), second);
    // Five pixels further out on each side: around a button of 100 x 28 the ring is 110 x 38.
    EXPECT_EQ(ring->geometry(), second->geometry().adjusted(-5, -5, 5, 5));
    EXPECT_TRUE(ring->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A click where the ring lies over the button reaches the button.
    const QPoint inWindow = second->geometry().center();
    // childAt() passes over widgets that are transparent for the mouse, so finding the button
    // shows that the ring is not in the way.
    EXPECT_EQ(w.widget->childAt(inWindow), second);
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_TRUE(second->hasFocus());  // a click does not take keyboard focus
    QTest::keyClick(w.widget.get(), Qt::Key_Backtab);
    // Going backwards moves the ring to the other button, so it serves keyboard focus in both
    // directions.
    EXPECT_EQ(FocusRing::shownIn(w.widget.get())->target(), first);
    // Without a focused control there is nothing to mark, and the ring goes.
    first->clearFocus();
    EXPECT_EQ(FocusRing::shownIn(w.widget.get()), nullptr);
}

// Once one child of a window has a native window, Qt gives its siblings native windows too, the ring among them:
// a native window lying over the control would take the desktop's clicks meant for it.
TEST(OrvanButtonTest, TheRingTakesNoInputAsANativeChildMadeBeforeOrAfter) {
    // First order of events: the ring exists as a plain widget and becomes native later.
    Window w;
    w.add(new OrvanButton("One", {}));
    auto* second = w.add(new OrvanButton("Two", {}));
    w.show();
    QTest::keyClick(w.widget.get(), Qt::Key_Tab);
    FocusRing* ring = FocusRing::shownIn(w.widget.get());
    ASSERT_NE(ring, nullptr);
    // Makes sure that the ring starts without a native window; otherwise the step below would show
    // nothing.
    ASSERT_EQ(ring->windowHandle(), nullptr);
    (void)second->winId();  // a native child: the ring beside it becomes one
    ASSERT_NE(ring->windowHandle(), nullptr);
    // Transparency for the mouse within Qt does not stop the desktop from giving clicks to a
    // native window, so the flag on that window is needed too.
    EXPECT_TRUE(ring->windowHandle()->flags() & Qt::WindowTransparentForInput);

    // Second order: a sibling is native before the ring is made, so the ring is native from the
    // start and needs the flag then as well.
    Window later;
    auto* native = later.add(new OrvanButton("One", {}));
    later.add(new OrvanButton("Two", {}));
    later.show();
    (void)native->winId();
    QTest::keyClick(later.widget.get(), Qt::Key_Tab);
    FocusRing* made = FocusRing::shownIn(later.widget.get());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->windowHandle(), nullptr);
    EXPECT_TRUE(made->windowHandle()->flags() & Qt::WindowTransparentForInput);
}

// The button has to work as a dialog's default button and report itself as a button to assistive
// tools, although it is drawn by hand.
TEST(OrvanButtonTest, ReturnActivatesTheDialogsDefaultButton) {
    QDialog dialog;
    auto* layout = new QHBoxLayout(&dialog);
    auto* cancel = new OrvanButton("Cancel", {});
    auto* ok = new OrvanButton("Quit", {.kind = OrvanButtonKind::danger});
    layout->addWidget(cancel);
    layout->addWidget(ok);
    ok->setDefault(true);
    int quits = 0;
    QObject::connect(ok, &QAbstractButton::clicked, [&] { ++quits; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Return goes to the dialog and not to the button, so the click can only come from the
    // dialog's choice of default.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(quits, 1);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(ok);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), "Quit");
}

// The action runs on a click, and the hover text is the help when given, else the label.
TEST(OrvanIconButtonTest, RunsItsActionAndShowsLabelOrHelpAsHoverHelp) {
    Window w;
    int runs = 0;
    // No help text, so the label doubles as the hover help.
    auto* plain = w.add(new OrvanIconButton("xmark", "Close", 28, std::nullopt, [&] { ++runs; }));
    auto* helped = w.add(new OrvanIconButton("pencil", "Rename", 24, QString("Rename this recording")));
    w.show();
    EXPECT_EQ(plain->size(), QSize(28, 28));
    EXPECT_EQ(helped->size(), QSize(24, 24));
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(1, 1));  // the whole square takes clicks
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(plain->toolTip(), "Close");
    EXPECT_EQ(helped->toolTip(), "Rename this recording");
    // Help replaces only the hover text; assistive tools still get the short label.
    EXPECT_EQ(helped->accessibleName(), "Rename");
}

// A selection is copied by its text even where the window has a Ctrl+C of its own (a page's Copy); without a
// selection the window's key fires.
TEST(SelectableTextTest, ASelectionTakesCtrlCBeforeTheWindowsCopy) {
    // The text is placed in the window without a layout, hence the explicit size below.
    QWidget window;
    auto* text = new SelectableText("Ship on Friday", ui::font(13), OrvanColor::textPrimary, 0, &window);
    text->resize(300, 40);
    int windowCopies = 0;
    auto* copy = new QAction(&window);
    copy->setShortcut(QKeySequence::Copy);
    // A window-wide shortcut would normally win over the focused widget, which is the conflict
    // this test sets up.
    copy->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(copy, &QAction::triggered, [&] { ++windowCopies; });
    window.addAction(copy);
    window.show();
    window.activateWindow();
    // Window shortcuts and focus work only in an active window, so being exposed is not enough
    // here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    text->setFocus();
    // Four characters from the start: "Ship".
    text->select(0, 4);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Ship");
    EXPECT_EQ(windowCopies, 0);
    // An empty selection leaves nothing to copy, so the same key now goes on to the window's
    // action.
    text->select(0, 0);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(windowCopies, 1);
}

// The extra spacing stands between lines and not below the last one. With n lines the height is n
// times the pitch less 4, rounded up.
TEST(SelectableTextTest, WrapsWithItsLineSpacingAndTheHeightFollowsTheWidth) {
    const QFont font = ui::font(15);
    // The distance from one line's top to the next: the font's own line spacing plus the 4 given
    // to the text.
    const double pitch = QFontMetricsF(font).lineSpacing() + 4;
    SelectableText text("One two three four five six seven eight nine ten eleven twelve", font, OrvanColor::textPrimary,
                        4);
    EXPECT_TRUE(text.hasHeightForWidth());
    const int wide = text.heightForWidth(2000);
    const int narrow = text.heightForWidth(120);
    EXPECT_EQ(wide, static_cast<int>(std::ceil(pitch - 4)));  // one line: no spacing under it
    // More than three pitches means at least four lines, since three lines would take less than
    // that.
    EXPECT_GT(narrow, 3 * pitch);
    // Lines are laid out for the current width, so the text is given the measured size before its
    // line tops are read.
    text.resize(120, narrow);
    const std::vector<double> tops = text.lineTops();
    ASSERT_GE(tops.size(), 3u);
    // The measured height agrees with the lines really laid out: three lines at a pitch of 24
    // would give 3 x 24 - 4 = 68.
    EXPECT_EQ(narrow, static_cast<int>(std::ceil(static_cast<double>(tops.size()) * pitch - 4)));
    for (std::size_t i = 1; i < tops.size(); ++i) EXPECT_DOUBLE_EQ(tops[i] - tops[i - 1], pitch);
    // A line feed breaks the line, and the text keeps it.
    SelectableText broken("First\nSecond", font, OrvanColor::textPrimary, 4);
    broken.resize(400, broken.heightForWidth(400));
    EXPECT_EQ(broken.lineCount(), 2);
    // Twelve characters: five, the line feed, and six. The break counts as one character and comes
    // back in the selected text.
    broken.select(0, 12);
    EXPECT_EQ(broken.selectedText(), "First\nSecond");
}

// Positions are computed from the font's own widths, so the test does not depend on which font the
// platform offers.
TEST(SelectableTextTest, ADragSelectsADoubleClickTakesAWordAndCtrlCCopies) {
    Window w;
    auto* text = w.add(new SelectableText("Alpha beta gamma", ui::font(15), OrvanColor::textPrimary, 4));
    w.show();
    const QFontMetricsF metrics(text->font());
    const int y = text->height() / 2;
    QTest::mousePress(text, Qt::LeftButton, {}, QPoint(0, y));
    // Built by hand so that the left button is reported as held: a move names no button of its
    // own, and without the held one it would not be a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(metrics.horizontalAdvance("Alpha be"), y),
                     text->mapToGlobal(QPointF(metrics.horizontalAdvance("Alpha be"), y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(text, &move);
    QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(static_cast<int>(metrics.horizontalAdvance("Alpha be")), y));
    EXPECT_EQ(text->selectedText(), "Alpha be");
    // Pressing on the text also gives it focus, which the copy key after it relies on.
    EXPECT_TRUE(text->hasFocus());
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Alpha be");
    // The point lies within "beta", after its third letter; the double click extends from there to
    // both ends of the word, without the spaces.
    QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(static_cast<int>(metrics.horizontalAdvance("Alpha bet")), y));
    EXPECT_EQ(text->selectedText(), "beta");
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(text->selectedText(), "Alpha beta gamma");
    text->setText("Other");  // a new text starts unselected
    EXPECT_FALSE(text->hasSelection());
}

// The tip can be closed from two sides, by its own click or by the popover closing, and its state
// must follow in both cases.
TEST(InfoTipTest, ClickOpensThePopoverBelowAndASecondClickClosesIt) {
    Window w;
    const QString text = "Orvan reads your selection only when you ask it to.";
    auto* tip = w.add(new InfoTip("About the selection", text, 24));
    w.show();
    EXPECT_EQ(tip->toolTip(), text);
    QTest::mouseClick(tip, Qt::LeftButton, {}, tip->rect().center());
    ASSERT_TRUE(tip->isShown());
    QWidget* popover = tip->popover();
    ASSERT_NE(popover, nullptr);
    // The popover is a window of its own, so its geometry counts once it has been exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    // Compared in screen coordinates: the popover starts at the tip's bottom edge or lower.
    EXPECT_GE(popover->geometry().top(), tip->mapToGlobal(QPoint(0, tip->height())).y());
    auto* body = popover->findChild<TextView*>("infoTipText");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->width(), 280);
    // Joining the visible lines with spaces gives back the whole text, so no word was lost to an
    // ellipsis.
    EXPECT_EQ(body->visibleLines().join(' '), text);  // wraps, never cut
    QTest::mouseClick(tip, Qt::LeftButton, {}, tip->rect().center());
    EXPECT_FALSE(tip->isShown());
    QTest::mouseClick(tip, Qt::LeftButton, {}, tip->rect().center());
    ASSERT_TRUE(tip->isShown());
    // Closed without going through the tip, which must still notice; otherwise the next click
    // would try to close a popover that is gone.
    tip->popover()->close();  // dismissed by the system
    EXPECT_FALSE(tip->isShown());
}

// A popover stays on its screen: below its anchor when it fits, else above, moved sideways at an edge, its arrow
// still at the anchor's middle.
TEST(PopoverPlacementTest, APopoverStaysOnTheScreen) {
    // Placement is worked out from rectangles alone, so no window is needed and the expected
    // positions are exact.
    const QRect screen(0, 0, 800, 600);
    const QSize size(300, 200);
    struct Case {
        const char* name;
        QRect anchor;
        Popover::Placement placement;
    };
    // In the first row the anchor's middle is 400, so the left is 400 - 150 = 250 and the top 100
    // + 20 = 120. Near the bottom, 580 + 200 passes 600, so it goes above at 560 - 200 = 360. At
    // the right edge the middle is 760: the left is held at 800 - 300 = 500 and the arrow is at
    // 260. At the left edge the arrow would be at 10 but stops at 19, off the corner. In the last
    // row neither side fits, so the top is 600 - 200 = 400, over the anchor.
    const Case cases[] = {
        {"room below", QRect(350, 100, 100, 20), {QPoint(250, 120), false, 150}},
        {"near the bottom", QRect(350, 560, 100, 20), {QPoint(250, 360), true, 150}},
        {"at the right edge", QRect(740, 100, 40, 20), {QPoint(500, 120), false, 260}},
        {"at the left edge", QRect(0, 560, 20, 20), {QPoint(0, 360), true, 19}},
        {"no room either way", QRect(350, 150, 100, 300), {QPoint(250, 400), false, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Popover::Placement placed = Popover::place(c.anchor, size, screen);
        EXPECT_EQ(placed.topLeft, c.placement.topLeft);
        EXPECT_EQ(placed.above, c.placement.above);
        EXPECT_EQ(placed.arrowX, c.placement.arrowX);
        // Holds in each case, including the one where the popover has to cover its anchor.
        EXPECT_TRUE(screen.contains(QRect(placed.topLeft, size)));
    }
}

// The binding goes both ways: a click writes into the value, and a change of the value moves the
// switch.
TEST(OrvanSwitchTest, ClickFlipsTheBoundValueAndAccessibilitySeesAToggle) {
    Window w;
    ObservableValue<bool> launchAtLogin(false);
    auto* toggle = w.add(new OrvanSwitch("Launch at login"));
    // From here the value holds the state, so the test reads the model after a click rather than
    // the switch.
    toggle->bind(launchAtLogin);
    w.show();
    EXPECT_EQ(toggle->size(), QSize(38, 22));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(launchAtLogin.get());
    launchAtLogin.set(false);  // the model changes: the switch follows
    EXPECT_FALSE(toggle->isOn());
    // The switch may have focus since the window opened, and setting focus again would then change
    // nothing. It is cleared first so that it arrives by Tab and shows the ring.
    toggle->clearFocus();
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(launchAtLogin.get());

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::CheckBox);
    EXPECT_EQ(a->text(QAccessible::Name), "Launch at login");
    // Assistive tools see the state after the key press, so it is read from the switch as it is
    // now.
    EXPECT_TRUE(a->state().checked);
    // Half of the switch's height of 22, so the ring follows its round ends.
    EXPECT_EQ(FocusRing::shownIn(w.widget.get())->radius(), 11);

    ObservableValue<bool> other(false);
    // Binding again must drop the first value completely. Reading changes from false to true
    // below, and neither value touches the other.
    toggle->bind(other);  // shows the new value and writes only into it
    EXPECT_FALSE(toggle->isOn());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(other.get());
    EXPECT_TRUE(launchAtLogin.get());
    // The value bound before changes to false, yet the switch stays on, as it now listens to the
    // other one.
    launchAtLogin.set(false);
    EXPECT_TRUE(toggle->isOn());
}

// Three rows cover the choices: first with a symbol and a control, one with the subtitle limited
// to two lines, and one with no limit.
TEST(OrvanCardRowTest, DividersSymbolsAndSubtitleLines) {
    // Narrow on purpose, so that the long subtitle needs many lines.
    Window w(360);
    auto* card = w.add(new OrvanCard);
    const std::string longText(40, 'x');
    std::string subtitle;
    for (int i = 0; i < 30; ++i) subtitle += "Every word of this subtitle ";
    // Marked as first, so it has no divider above it; the rows after it do.
    auto* first =
        new OrvanCardRow({.symbol = "mic", .title = "Microphone", .first = true, .minHeight = 44, .strong = true},
                         new OrvanSwitch("Microphone"));
    auto* cut = new OrvanCardRow({.title = "Cut", .subtitle = subtitle, .subtitleLines = 2});
    auto* grown = new OrvanCardRow({.title = "Grown", .subtitle = subtitle});
    card->addRow(first);
    card->addRow(cut);
    card->addRow(grown);
    w.show();

    EXPECT_EQ(first->divider(), nullptr);
    ASSERT_NE(cut->divider(), nullptr);
    EXPECT_EQ(cut->divider()->height(), 1);
    EXPECT_EQ(cut->divider()->width(), cut->width());
    // The divider belongs to the row below it and lies at that row's top edge, across its full
    // width.
    EXPECT_EQ(cut->divider()->y(), 0);
    EXPECT_GE(first->height(), 44);
    // Without a subtitle the title sits in the middle of the row's height.
    const int titleMiddle = first->titleView()->mapTo(first, first->titleView()->rect().center()).y();
    // Both points are in the row's coordinates; one pixel of slack for halving an odd height.
    EXPECT_NEAR(titleMiddle, first->height() / 2, 1);
    ASSERT_NE(first->symbolView(), nullptr);
    EXPECT_EQ(first->symbolView()->width(), 16);
    EXPECT_EQ(first->titleView()->font().weight(), QFont::DemiBold);
    // Without a symbol the texts start at the leading padding.
    EXPECT_EQ(cut->titleView()->mapTo(cut, QPoint(0, 0)).x(), 16);

    const QStringList cutLines = cut->subtitleView()->visibleLines();
    // The limit of two is used in full, and the cut is shown by an ellipsis at the end of the last
    // line.
    ASSERT_EQ(cutLines.size(), 2);
    EXPECT_TRUE(cutLines.last().endsWith(QChar(0x2026)));
    const QStringList grownLines = grown->subtitleView()->visibleLines();
    EXPECT_GT(grownLines.size(), 2);
    EXPECT_FALSE(grownLines.last().endsWith(QChar(0x2026)));
    // The label got at least the height that its text needs at this width, so the layout did not
    // squeeze it.
    EXPECT_GE(grown->subtitleView()->height(), grown->subtitleView()->heightForWidth(grown->subtitleView()->width()));
    EXPECT_GT(grown->height(), cut->height());
}

// The rule places itself and follows its parent's size, so it needs no layout, and it stays below
// its siblings even when made after them.
TEST(RuleTest, AnEdgeRuleKeepsToItsEdgeBeneathTheContentAndLetsClicksThrough) {
    QWidget band;
    auto* content = new QWidget(&band);
    // Wider than the band before and after the resize, so the content covers the upper part of the
    // left rule.
    content->setGeometry(0, 0, 400, 20);
    auto* bottom = new Rule(OrvanColor::hairline, Rule::Edge::bottom, &band);
    auto* left = new Rule(OrvanColor::hairline, Rule::Edge::left, &band);
    band.resize(200, 50);
    band.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&band));
    // In a band 50 high the last row of pixels is 49; after the resize to 60 it is 59.
    EXPECT_EQ(bottom->geometry(), QRect(0, 49, 200, 1));
    EXPECT_EQ(left->geometry(), QRect(0, 0, 1, 50));
    band.resize(300, 60);
    EXPECT_EQ(bottom->geometry(), QRect(0, 59, 300, 1));
    EXPECT_EQ(left->geometry(), QRect(0, 0, 1, 60));
    // Painted first, as if the band painted the lines itself; clicks go to the content or the band.
    EXPECT_LT(band.children().indexOf(left), band.children().indexOf(content));
    // The order of children is the stacking order: a lower index is painted earlier and lies
    // beneath.
    EXPECT_LT(band.children().indexOf(bottom), band.children().indexOf(content));
    // The first point lies on the left rule but finds the content. The second lies on the bottom
    // rule, below the content's 20 pixels, and finds no child, so the band gets the click.
    EXPECT_EQ(band.childAt(0, 10), content);
    EXPECT_EQ(band.childAt(10, 59), nullptr);

    // Made in a band already shown, the rule shows at once.
    auto* top = new Rule(OrvanColor::hairline, Rule::Edge::top, &band);
    // Qt does not show a child added to a visible parent by itself, so the rule has to do that.
    EXPECT_TRUE(top->isVisible());
    EXPECT_EQ(top->geometry(), QRect(0, 0, 300, 1));
    // A column that sizes its blocks by height for width finds a horizontal rule one point high.
    EXPECT_EQ(Rule(OrvanColor::rule).heightForWidth(640), 1);
}

// A tag asks for the full width of its text, and the window's fixed 200 must not make it shorter.
TEST(OrvanTagTest, LongTextIsNeverCutAndTheDotComesFirst) {
    Window w(200);
    const std::string text = "Waiting for the network to come back before uploading";
    auto* tag = w.add(new OrvanTag({.text = text, .tone = OrvanTone::saffron, .dot = ColorRef(OrvanColor::saffron)}));
    auto* small = w.add(new OrvanTag({.text = "Live", .small = true}));
    w.show();
    EXPECT_EQ(tag->height(), 20);
    EXPECT_EQ(small->height(), 16);
    EXPECT_GT(tag->width(), 200);  // wider than its window rather than cut
    // The dot is made only when one is given: the small tag has none.
    ASSERT_NE(tag->dot(), nullptr);
    EXPECT_EQ(tag->dot()->x(), 7);
    EXPECT_EQ(tag->dot()->width(), 8);
    EXPECT_EQ(small->dot(), nullptr);
}

// Both reduce-motion flags are static and would keep the dots of later tests still, so they are
// cleared after each test.
class PulsingDotTest : public ::testing::Test {
protected:
    void TearDown() override {
        MotionSettings::setSystemReduceMotion(false);
        MotionSettings::setAppReduceMotion(false);
    }
};

// The two flags count as one condition: either one stops the dot, and it moves again when both are
// clear.
TEST_F(PulsingDotTest, StopsAtFullOpacityAtOnceWhenEitherReduceMotionFlagIsSet) {
    Window w;
    auto* dot = w.add(new PulsingDot(OrvanColor::green, 8, true));
    // A dot made without pulsing must stay still through every change of the flags.
    auto* still = w.add(new PulsingDot(OrvanColor::green, 8, false));
    w.show();
    EXPECT_TRUE(dot->isAnimating());
    EXPECT_FALSE(still->isAnimating());
    // The fade is set by hand to a time within its period, so the test need not wait for the
    // clock.
    dot->showPhase(PulsingDot::halfPeriodMs);  // half way: dimmest
    EXPECT_NEAR(dot->opacity(), PulsingDot::dimOpacity, 0.01);
    MotionSettings::setAppReduceMotion(true);
    EXPECT_FALSE(dot->isAnimating());
    // Stopping goes straight to full opacity, even from the dimmest point, so a dot never rests
    // half faded.
    EXPECT_EQ(dot->opacity(), 1.0);
    MotionSettings::setAppReduceMotion(false);
    EXPECT_TRUE(dot->isAnimating());
    MotionSettings::setSystemReduceMotion(true);
    EXPECT_FALSE(dot->isAnimating());
    MotionSettings::setSystemReduceMotion(false);
    EXPECT_FALSE(still->isAnimating());
    // Hiding the window is a further reason to stop, apart from the flags.
    w.widget->hide();
    EXPECT_FALSE(dot->isAnimating());
}

// Drawing costs something at each step, so a step may repaint only the dot's own rectangle, and
// nothing while the window is minimised.
TEST_F(PulsingDotTest, StepsRepaintTheDotOnlyWhileItsWindowCanBeSeen) {
    Window w;
    auto* dot = w.add(new PulsingDot(OrvanColor::green, 8, true));
    w.show();
    orvan::testing::PaintLog paints;
    dot->showPhase(PulsingDot::halfPeriodMs / 2);
    // A repaint is queued by the step and carried out when events are processed, so the log is
    // read after that.
    QApplication::processEvents();
    EXPECT_TRUE(paints.painted(dot));
    // All that was painted in the window, less the dot's rectangle in window coordinates, must
    // leave nothing over.
    EXPECT_EQ(paints.region(*w.widget).subtracted(QRect(dot->mapTo(w.widget.get(), QPoint(0, 0)), dot->size())),
              QRegion());  // the dot alone
    w.widget->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    // Paints caused by minimising are dropped, so that only the next step is judged.
    paints.clear();
    dot->showPhase(PulsingDot::halfPeriodMs);
    QApplication::processEvents();
    EXPECT_NEAR(dot->opacity(), PulsingDot::dimOpacity, 0.01);  // a step shown meanwhile is not drawn
    EXPECT_FALSE(paints.painted(dot));
}

// Leaving the clock is undone without any call from outside: the dot watches its window's state
// and its own visibility.
TEST_F(PulsingDotTest, ADotThatCannotBeSeenLeavesTheClockAndJoinsItAgainWhenItCan) {
    Window w;
    auto* dot = w.add(new PulsingDot(OrvanColor::green, 8, true));
    w.show();
    ASSERT_TRUE(dot->isAnimating());
    // Minimised: nothing ticks for it, and it rests at full opacity.
    w.widget->setWindowState(Qt::WindowMinimized);
    // The change of state reaches the dot as an event, so events are processed before it is asked.
    QApplication::processEvents();
    EXPECT_FALSE(dot->isAnimating());
    EXPECT_EQ(dot->opacity(), 1.0);
    w.widget->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_TRUE(dot->isAnimating());
    // The shared clock steps it again: its fade moves within a few steps.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dot->opacity() < 1.0; }, 50 * PulsingDot::stepMs));
    // A hidden parent holds it the same way.
    auto* box = w.add(new QWidget);
    // The dot is inside a box of its own, so the box can be hidden while the window and the other
    // dot stay visible.
    auto* inner = new PulsingDot(OrvanColor::green, 8, true, box);
    box->show();
    EXPECT_TRUE(inner->isAnimating());
    box->hide();
    EXPECT_FALSE(inner->isAnimating());
    // Holding one dot does not stop the others on the same clock.
    EXPECT_TRUE(dot->isAnimating());
}

// The shared clock ticks only while a dot moves: it stops when the last moving dot is hidden, and again when the
// last one is destroyed, and starts with the next that moves.
TEST_F(PulsingDotTest, TheSharedClockStopsWithTheLastMovingDot) {
    Window w;
    auto* first = w.add(new PulsingDot(OrvanColor::green, 8, true));
    auto* second = w.add(new PulsingDot(OrvanColor::green, 8, true));
    w.show();
    ASSERT_TRUE(first->isAnimating() && second->isAnimating());
    EXPECT_TRUE(PulsingDot::clockRuns());
    first->hide();
    EXPECT_TRUE(PulsingDot::clockRuns()) << "one dot still moves";
    second->hide();
    EXPECT_FALSE(PulsingDot::clockRuns()) << "the last moving dot hidden";
    second->show();
    EXPECT_TRUE(PulsingDot::clockRuns());
    // Deleting the dot takes it out of its layout and parent, so the window does not delete it
    // again. It must also leave the clock, which would otherwise step a dead object.
    delete second;
    EXPECT_FALSE(PulsingDot::clockRuns()) << "the last moving dot destroyed";
    // The first dot was only hidden, and it starts the clock again although the other one is gone.
    first->show();
    EXPECT_TRUE(PulsingDot::clockRuns());
    w.widget->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_FALSE(PulsingDot::clockRuns()) << "its window minimised";
}

// Fixed sizes and the upper-case rule are checked on widgets laid out in a window.
TEST(IndicatorsTest, EyebrowIsInCapitalsAndKbdIsTwentyHigh) {
    Window w;
    auto* eyebrow = w.add(new Eyebrow("général settings"));
    auto* kbd = w.add(new Kbd(QString::fromUtf8("\u2318\u21E7F"), false));
    auto* footer = w.add(new OrvanFooter);
    w.show();
    // Accented letters change case too, so the conversion must work on characters and not on
    // single bytes.
    EXPECT_EQ(eyebrow->text(), QString::fromUtf8("GÉNÉRAL SETTINGS"));
    EXPECT_EQ(kbd->height(), 20);
    EXPECT_EQ(footer->height(), 39);
}

// The two extremes of text go through every kind of widget that takes one, alone and within rows.
TEST(DesignSystemTest, EmptyAndVeryLongTextsRenderWithoutTrouble) {
    const std::string huge(20000, 'w');
    for (const std::string& text : {std::string(), huge}) {
        Window w;
        const QString q = QString::fromStdString(text);
        w.add(new OrvanButton(q, {.fill = true}));
        w.add(new OrvanIconButton(q, q, 28));
        w.add(new InfoTip(q, q, 24));
        auto* card = w.add(new OrvanCard);
        // The same text is used as the symbol's name too, so a name with no picture is drawn as
        // well.
        card->addRow(new OrvanCardRow({.symbol = text, .title = text, .subtitle = text, .first = true}));
        card->addRow(
            new OrvanCardRow({.title = text, .subtitle = text, .subtitleLines = 3}, new OrvanTag({.text = text})));
        w.add(new Kbd(q, true));
        w.add(new Eyebrow(text));
        w.show();
        // Grabbing paints the whole window, so each widget's layout and drawing code runs with the
        // text.
        const QImage image = w.widget->grab().toImage();
        EXPECT_FALSE(image.isNull());
    }
}

// The nearest widget with a look of its own decides. The search goes from the widget up through
// its parents and ends at the system's appearance.
TEST(PaletteQtTest, AWindowForcedIntoOneAppearanceShowsItsValuesWhateverTheSystem) {
    setSystemAppearance(Appearance::light);
    QWidget window;
    auto* child = new QWidget(&window);
    // Two levels down, so the look has to be passed on through a parent that has none set.
    auto* nested = new QWidget(child);
    EXPECT_EQ(color(OrvanColor::textPrimary, nested).name(), "#1b1816");
    setAppearance(&window, Appearance::dark);
    EXPECT_EQ(appearanceOf(nested), Appearance::dark);
    EXPECT_EQ(color(OrvanColor::textPrimary, nested).name(), "#f3ede2");
    // The child is nearer than the window, so its light wins over the window's dark.
    setAppearance(child, Appearance::light);
    EXPECT_EQ(appearanceOf(nested), Appearance::light);
    // With both looks taken off, the widget depends on the system alone, which the next steps
    // change.
    setAppearance(child, std::nullopt);
    setAppearance(&window, std::nullopt);
    setSystemAppearance(std::nullopt);  // matches neither: light
    EXPECT_EQ(appearanceOf(nested), Appearance::light);
    setSystemAppearance(Appearance::dark);
    EXPECT_EQ(appearanceOf(nested), Appearance::dark);
    // There is no fixture here to put the system's appearance back, so the test leaves it light.
    setSystemAppearance(Appearance::light);
}

// Three levels in order of strength: a window's own look, then the app's theme, then the system's.
TEST(PaletteQtTest, TheApplicationsThemeStandsOverTheSystemsAndUnderAWindowsOwn) {
    setSystemAppearance(Appearance::light);
    QWidget window;
    auto* nested = new QWidget(new QWidget(&window));
    setApplicationAppearance(Appearance::dark);
    EXPECT_EQ(appearanceOf(nested), Appearance::dark);
    // Code with no widget at hand asks this way, and it must agree with what a widget without its
    // own look gets.
    EXPECT_EQ(effectiveAppearance(), Appearance::dark);
    setAppearance(&window, Appearance::light);  // a window's own look wins
    EXPECT_EQ(appearanceOf(nested), Appearance::light);
    setAppearance(&window, std::nullopt);
    setApplicationAppearance(std::nullopt);  // follows the system again, also when it changes
    EXPECT_EQ(appearanceOf(nested), Appearance::light);
    setSystemAppearance(Appearance::dark);
    EXPECT_EQ(appearanceOf(nested), Appearance::dark);
    // The app's theme wins in the other direction too, light over a dark system.
    setApplicationAppearance(Appearance::light);
    EXPECT_EQ(appearanceOf(nested), Appearance::light);
    // The theme is static state and would colour every later test, so it is cleared along with the
    // system's appearance.
    setApplicationAppearance(std::nullopt);
    setSystemAppearance(Appearance::light);
}

// A popover is a window of its own, so it would not get the look of the window its anchor stands
// in unless it asked the anchor.
TEST(PaletteQtTest, APopoverIsDrawnAsItsAnchorIsAndFollowsItsChanges) {
    setSystemAppearance(Appearance::light);
    QWidget window;
    auto* anchor = new QWidget(&window);
    setAppearance(&window, Appearance::dark);
    auto* popover = new Popover(anchor, new QWidget, [] {});
    EXPECT_EQ(appearanceOf(popover->content()), Appearance::dark);
    setAppearance(&window, Appearance::light);  // the window (or the theme) changes while the popover is open
    // The open popover follows without being made again.
    EXPECT_EQ(appearanceOf(popover->content()), Appearance::light);
    // Deleted while its anchor still exists.
    delete popover;
}

// The bar is coloured by a style sheet, which holds fixed values and does not follow the
// appearance by itself. It has to be written again when the bar is painted under another one.
TEST(PaletteQtTest, AThinScrollBarTakesTheRuleColourOfTheAppearanceItIsPaintedIn) {
    setSystemAppearance(Appearance::light);
    QScrollArea area;
    area.resize(200, 100);
    auto* content = new QWidget;
    content->setMinimumHeight(1000);
    area.setWidget(content);
    // The bar is always present, so its style can be checked whether or not the platform would
    // hide it.
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    applyThinScrollBar(&area);
    area.show();
    // Looks for the first three numbers of the colour only; the pattern ends before the alpha, so
    // the handle may have any opacity. The expected colour is worked out anew at each call and
    // follows the area's current look.
    const auto handleColour = [&] {
        const QColor rule = color(OrvanColor::rule, area.verticalScrollBar());
        return area.verticalScrollBar()->styleSheet().contains(
            QStringLiteral("rgba(%1, %2, %3").arg(rule.red()).arg(rule.green()).arg(rule.blue()));
    };
    EXPECT_TRUE(handleColour());
    EXPECT_TRUE(area.horizontalScrollBar()->styleSheet().contains(QStringLiteral("height: 6px")));  // both bars
    const QString light = area.verticalScrollBar()->styleSheet();
    setAppearance(&area, Appearance::dark);  // the window turns dark after the bar was made
    area.grab();                             // paints the bar
    // Being different from the light style is not enough, so the next line also checks that it is
    // the dark rule colour.
    EXPECT_NE(area.verticalScrollBar()->styleSheet(), light);
    EXPECT_TRUE(handleColour());
    setSystemAppearance(Appearance::light);
}

// Controls stand out 3:1 from what they sit on, and menu texts read 4.5:1, in both appearances.
TEST(ContrastTest, FocusRingSwitchTrackAndMenusAreReadableInBothAppearances) {
    // Every pair is measured in both appearances, as a colour that reads well in one may fail in
    // the other.
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        const QColor background = color(OrvanColor::background, appearance);
        // Surface and panel colours may be translucent. They are laid over the background first,
        // because contrast is defined between the colours that are finally seen.
        const QColor surface = over(color(OrvanColor::surface, appearance), background);
        const QColor panel = over(color(OrvanColor::panel, appearance), background);
        for (const QColor& under : {background, surface, panel}) {
            EXPECT_GE(contrastRatio(color(OrvanColor::focusRing, appearance), under), 3.0);
            // The track of a switch that is off is the case checked: it must be visible without
            // the accent of the on state.
            EXPECT_GE(contrastRatio(OrvanSwitch::trackColor(false, appearance), under), 3.0);
        }
        // Captions read on the sidebar (the surface under a light fill) and on panels.
        QColor sidebar = color(OrvanColor::subtleFill, appearance);
        // The fill's own opacity is scaled rather than replaced, so it still follows the palette:
        // 0.5 would become 0.29.
        sidebar.setAlphaF(sidebar.alphaF() * 0.58);
        for (const QColor& under : {over(sidebar, surface), panel})
            EXPECT_GE(contrastRatio(color(OrvanColor::textTertiary, appearance), under), 4.5);
        // The white knob stands out from the track it sits on.
        EXPECT_GE(contrastRatio(Qt::white, over(OrvanSwitch::trackColor(false, appearance), surface)), 3.0);

        const QPalette menu = menuPalette(appearance);
        const QColor fill = menu.color(QPalette::Window);
        // A menu's fill has to be opaque; only then can its texts be measured against it directly.
        EXPECT_EQ(fill.alphaF(), 1.0);
        EXPECT_GE(contrastRatio(menu.color(QPalette::Active, QPalette::Text), fill), 4.5);
        // Disabled entries are held to the same ratio as active ones, so they may look weaker but
        // must stay readable.
        EXPECT_GE(contrastRatio(menu.color(QPalette::Disabled, QPalette::Text), fill), 4.5);
        EXPECT_GE(contrastRatio(menu.color(QPalette::HighlightedText), menu.color(QPalette::Highlight)), 4.5);
    }
}

// A menu is a window of its own and is often kept between uses, so its palette is taken from the
// anchor when linked and again at each opening.
TEST(MenuLookTest, AMenuTakesTheAppearanceOfItsAnchorEachTimeItOpens) {
    QWidget anchor;
    setAppearance(&anchor, Appearance::dark);
    QMenu menu;
    menu.addAction("One");
    QMenu* sub = menu.addMenu("More");
    sub->addAction("Two");
    followAppearance(&menu, &anchor);
    EXPECT_EQ(menu.palette().color(QPalette::Window), menuPalette(Appearance::dark).color(QPalette::Window));
    // Submenus get the palette too, so a menu does not open a submenu in other colours.
    EXPECT_EQ(sub->palette().color(QPalette::Text), menuPalette(Appearance::dark).color(QPalette::Text));

    setAppearance(&anchor, Appearance::light);
    // The anchor has changed since the menu was linked; opening it is what brings the palette up
    // to date.
    menu.popup(QPoint(0, 0));
    EXPECT_EQ(menu.palette().color(QPalette::Window), menuPalette(Appearance::light).color(QPalette::Window));
    EXPECT_EQ(sub->palette().color(QPalette::Window), menuPalette(Appearance::light).color(QPalette::Window));
    menu.hide();

    // A menu of no view (the tray's) takes the appearance chosen for the app over the system's.
    const Appearance system = OrvanPalette::resolve(systemAppearanceMatch());
    // The opposite of the system's appearance is chosen, so the two checks below cannot both pass
    // with one fixed palette.
    const Appearance chosen = system == Appearance::dark ? Appearance::light : Appearance::dark;
    setApplicationAppearance(chosen);
    QMenu tray;
    tray.addAction("Settings");
    // With no anchor given, the app's appearance decides, and with none set there, the system's.
    followAppearance(&tray);
    EXPECT_EQ(tray.palette().color(QPalette::Window), menuPalette(chosen).color(QPalette::Window));
    // Cleared before the second opening, which must then show the system's colours; it also leaves
    // no theme behind for other tests.
    setApplicationAppearance(std::nullopt);
    tray.popup(QPoint(0, 0));
    EXPECT_EQ(tray.palette().color(QPalette::Window), menuPalette(system).color(QPalette::Window));
    tray.hide();
}

}  // namespace
}  // namespace orvan::ui
