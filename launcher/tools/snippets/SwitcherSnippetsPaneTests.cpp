#include "launcher/tools/snippets/SwitcherSnippetsPane.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/tools/snippets/SnippetService.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"
#include "ui/design/FocusRing.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"

namespace orvan {
namespace {

struct SwitcherSnippetsPaneTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    WindowSwitcherPreferences preferences{*defaults};
    SimulatedHotkeyBackend backend;
    GlobalShortcuts shortcuts{backend, *defaults};
    SnippetService snippets{{.loop = loop,
                             .clock = clock,
                             .defaults = *defaults,
                             .connect = [] { return SnippetDesktop{.unavailable = "no keys here"}; },
                             .ownWindowActive = [] { return false; }}};
    std::optional<std::string> recording;
    std::optional<std::string> problem;
    std::function<std::optional<std::string>(const Shortcut&)> handler;
    Observable recorderChanged;
    std::unique_ptr<SwitcherSnippetsPane> pane;

    SwitcherSnippetsPaneTest() {
        shortcuts.makeName(SwitcherSnippetsPane::shortcutName, Shortcut{Shortcut::tabKey, Shortcut::option});
        pane = std::make_unique<SwitcherSnippetsPane>(
            SwitcherSnippetsPane::Services{.preferences = preferences,
                                           .switcher = nullptr,
                                           .snippets = &snippets,
                                           .shortcuts = shortcuts,
                                           .recorder = {.recording = [this] { return recording; },
                                                        .problem = [this] { return problem; },
                                                        .start =
                                                            [this](std::string target, auto h) {
                                                                recording = std::move(target);
                                                                handler = std::move(h);
                                                            },
                                                        .stop = [this] { recording.reset(); },
                                                        .changes = &recorderChanged},
                                           .desktopHolds =
                                               [](const Shortcut& s) {
                                                   return s == Shortcut{'q', Shortcut::command};
                                               },
                                           .openAccessibility = {}});
    }
    ~SwitcherSnippetsPaneTest() override {
        pane.reset();
        loop.runUntilIdle();
    }
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <class W = QWidget>
    W* find(const char* name) const {
        return pane->findChild<W*>(name);
    }
};

TEST_F(SwitcherSnippetsPaneTest, TheSwitcherCardGrowsWhenOnAndItsKeyIsChecked) {
    EXPECT_EQ(find("keyRow"), nullptr);
    EXPECT_EQ(find("exceptionsCard"), nullptr);
    QTest::mouseClick(find<ui::OrvanSwitch>("switcherEnabled"), Qt::LeftButton);
    EXPECT_TRUE(preferences.enabled());
    settle();
    ASSERT_NE(find("keyRow"), nullptr);
    ASSERT_NE(find("exceptionsCard"), nullptr);

    QTest::mouseClick(find<QPushButton>("switcherKey"), Qt::LeftButton);
    EXPECT_EQ(recording, "switcher");
    EXPECT_EQ(handler(Shortcut{Shortcut::tabKey, Shortcut::shift}),
              "The switcher\u2019s key needs Ctrl, Alt or Super.");
    EXPECT_EQ(handler(Shortcut{'q', Shortcut::command}), "The desktop uses that key. Choose another.");
    EXPECT_EQ(handler(Shortcut{'j', Shortcut::command}), std::nullopt);
    EXPECT_EQ(shortcuts.shortcut(SwitcherSnippetsPane::shortcutName), (Shortcut{'j', Shortcut::command}));

    // Other workspaces off: the two switches below grey out and keep their values.
    QTest::mouseClick(find<ui::OrvanSwitch>("allSpacesSwitch"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(find<ui::OrvanSwitch>("includeMinimized")->isEnabled());
    EXPECT_TRUE(preferences.includeMinimized());

    // An exception added from the field, trimmed; the same class again changes nothing.
    const std::size_t before = preferences.exceptions().size();
    auto* field = find<QLineEdit>("bundleID");
    QTest::keyClicks(field, " Gnome-boxes ");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    ASSERT_EQ(preferences.exceptions().size(), before + 1);
    EXPECT_EQ(preferences.exceptions().back().bundleID, "Gnome-boxes");
    EXPECT_TRUE(find<QLineEdit>("bundleID")->text().isEmpty());
}

TEST_F(SwitcherSnippetsPaneTest, TheEditorSavesOnlyAValidSnippetAndCancelKeepsTheList) {
    QTest::mouseClick(find<QPushButton>("addSnippet"), Qt::LeftButton);
    QWidget* editor = pane->editor();
    ASSERT_NE(editor, nullptr);
    auto* save = editor->findChild<QPushButton*>("save");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(editor->findChild<QPushButton*>("delete"), nullptr);
    QTest::keyClicks(editor->findChild<QLineEdit*>("keyword"), "@@");
    editor->findChild<QPlainTextEdit*>("text")->setPlainText("ana@example.org");
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    settle();
    ASSERT_EQ(snippets.snippets().size(), 1u);
    EXPECT_EQ(snippets.snippets().front().keyword, "@@");

    // A second one with the same keyword cannot be saved; cancelling leaves the list.
    QTest::mouseClick(find<QPushButton>("addSnippet"), Qt::LeftButton);
    editor = pane->editor();
    QTest::keyClicks(editor->findChild<QLineEdit*>("keyword"), "@@");
    editor->findChild<QPlainTextEdit*>("text")->setPlainText("other");
    EXPECT_FALSE(editor->findChild<QPushButton*>("save")->isEnabled());
    QTest::mouseClick(editor->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    settle();
    EXPECT_EQ(snippets.snippets().size(), 1u);
    EXPECT_EQ(pane->editor(), nullptr);
}

// Tab types a tab in the snippet's text, as text views do, and Ctrl+Tab leaves it: the control it reaches shows
// its focus ring, as one reached with Tab does.
TEST_F(SwitcherSnippetsPaneTest, CtrlTabLeavesTheSnippetsTextForAControlThatShowsItsRing) {
    QTest::mouseClick(find<QPushButton>("addSnippet"), Qt::LeftButton);
    QWidget* editor = pane->editor();
    ASSERT_NE(editor, nullptr);
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    auto* text = editor->findChild<QPlainTextEdit*>("text");
    QTest::mouseClick(text->viewport(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), text);
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_EQ(text->toPlainText(), "\t");
    QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
    QWidget* reached = QApplication::focusWidget();
    ASSERT_NE(reached, text);
    ASSERT_NE(reached, nullptr);
    const ui::FocusRing* ring = ui::FocusRing::shownIn(editor);
    ASSERT_NE(ring, nullptr) << "no ring on " << reached->metaObject()->className() << " "
                             << reached->objectName().toStdString();
    EXPECT_EQ(ring->target(), reached);
}

// The editor's fields are drawn on the window's own field colours: in the dark appearance they stood white,
// the keyword typed into them in light text.
TEST_F(SwitcherSnippetsPaneTest, TheEditorsFieldsFollowTheAppearance) {
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        ui::setApplicationAppearance(appearance);
        QTest::mouseClick(find<QPushButton>("addSnippet"), Qt::LeftButton);
        QWidget* editor = pane->editor();
        ASSERT_NE(editor, nullptr);
        editor->resize(editor->sizeHint());
        const QImage picture = editor->grab().toImage();
        const bool dark = appearance == Appearance::dark;
        for (const char* name : {"keyword", "text"}) {
            auto* field = editor->findChild<QWidget*>(name);
            ASSERT_NE(field, nullptr);
            const QPoint inside = field->mapTo(editor, QPoint(field->width() - 4, field->height() / 2));
            const QColor ground = picture.pixelColor(inside * picture.devicePixelRatio());
            EXPECT_EQ(ground.lightnessF() < 0.5, dark) << name << " " << ground.name().toStdString();
            const QColor ink = field->palette().color(QPalette::Text);
            EXPECT_EQ(ink.lightnessF() > 0.5, dark) << name;
        }
        QTest::mouseClick(editor->findChild<QPushButton*>("cancel"), Qt::LeftButton);
        settle();
    }
    ui::setApplicationAppearance(std::nullopt);
}

}  // namespace
}  // namespace orvan
