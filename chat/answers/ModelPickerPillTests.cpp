#include "chat/answers/ModelPickerPill.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"

namespace orvan {
namespace {

using ModelPicker::Entry;

const std::vector<std::string> pillEfforts{"low", "medium", "high"};
const Entry pillThinker{"think-1", "Thinker", pillEfforts, true, true, true};
const Entry pillPlain{"plain-1", "Plain", {}, true, false, false};
const Entry pillHidden{"hidden-1", "Hidden", {}, false, false, true};

struct Owner {
    std::vector<std::string> calls;
    ModelPickerActions actions() {
        return {[this](std::optional<std::string> id) { calls.push_back("choose " + id.value_or("-")); },
                [this](std::optional<std::string> e) { calls.push_back("effort " + e.value_or("-")); },
                [this](const Entry& entry) { calls.push_back("add " + entry.id); },
                [this] { calls.push_back("manage"); }};
    }
};

struct ModelPickerPillTest : ::testing::Test {
    Owner owner;
    QWidget window;
    std::vector<bool> openChanges;
    ModelPickerPill* pill = nullptr;

    void SetUp() override {
        pill =
            new ModelPickerPill({{pillThinker, pillPlain, pillHidden}, std::nullopt, std::nullopt, pillThinker, false},
                                false, owner.actions(), QStringLiteral("Ctrl+Shift+M"), &window);
        pill->setOpenChanged([this](bool open) { openChanges.push_back(open); });
        window.resize(400, 200);
        window.show();
    }
    ModelPickerPanel* open() {
        QTest::mouseClick(pill, Qt::LeftButton);
        return pill->panel();
    }
};

// In a dark window the panel is dark throughout: its list of models lets the popover's surface show, under
// names drawn in the dark appearance's light text.
TEST_F(ModelPickerPillTest, ThePanelsListIsDarkInADarkWindow) {
    ui::setAppearance(&window, Appearance::dark);
    ModelPickerPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    auto* list = panel->findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    QWidget* popover = panel->window();
    const QImage picture = popover->grab().toImage();
    QWidget* rows = list->widget();
    ASSERT_GT(rows->height(), 8);
    const QPoint corner = rows->mapTo(popover, QPoint(rows->width() / 2, 3));  // above the first name
    const QColor under = picture.pixelColor(corner * picture.devicePixelRatio());
    EXPECT_LT(under.lightnessF(), 0.5) << under.name().toStdString();
}

TEST_F(ModelPickerPillTest, ChoosingAModelClosesButEffortAndAddKeepItOpen) {
    EXPECT_EQ(pill->labelText(), "Automatic");
    EXPECT_EQ(pill->toolTip(), "Choose the model Ctrl+Shift+M");
    ModelPickerPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(openChanges, std::vector<bool>{true});

    auto* low = panel->findChild<ui::OrvanButton*>("effort:low");
    ASSERT_NE(low, nullptr);
    QTest::mouseClick(low, Qt::LeftButton);
    EXPECT_TRUE(pill->isOpen());

    // Search for the hidden model and add it: still open.
    QTest::keyClicks(panel->searchField(), "hid");
    auto* other = panel->findChild<QWidget*>("other:hidden-1");
    ASSERT_NE(other, nullptr);
    QTest::mouseClick(other->findChild<ui::OrvanButton*>("add"), Qt::LeftButton);
    EXPECT_TRUE(pill->isOpen());

    // Return with no own model matching does nothing; a row click chooses and closes.
    QTest::keyClick(panel->searchField(), Qt::Key_Return);
    EXPECT_TRUE(pill->isOpen());
    panel->searchField()->clear();
    QTest::mouseClick(panel->findChild<QWidget*>("model:plain-1"), Qt::LeftButton);
    EXPECT_FALSE(pill->isOpen());
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"effort low", "add hidden-1", "choose plain-1"}));
    EXPECT_EQ(openChanges, (std::vector<bool>{true, false}));
}

TEST_F(ModelPickerPillTest, ReturnPicksTheFirstOfYourModelsAndManageClosesFirst) {
    ModelPickerPanel* panel = open();
    QTest::keyClicks(panel->searchField(), "pla");
    QTest::keyClick(panel->searchField(), Qt::Key_Return);
    EXPECT_FALSE(pill->isOpen());

    panel = open();
    pill->setOpenChanged([this](bool open) {
        openChanges.push_back(open);
        owner.calls.push_back(open ? "opened" : "closed");
    });
    QTest::mouseClick(panel->findChild<QWidget*>("addModels"), Qt::LeftButton);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"choose plain-1", "closed", "manage"}));
}

TEST_F(ModelPickerPillTest, TheSwitchAndRowsFollowTheOwnersChoice) {
    ModelPickerPanel* panel = open();
    auto* automatic = panel->findChild<ui::OrvanSwitch*>("automatic");
    EXPECT_TRUE(automatic->isOn());
    QTest::mouseClick(automatic, Qt::LeftButton);  // off: the automatic model
    EXPECT_EQ(owner.calls.back(), "choose think-1");

    // The owner's new choice reaches an open panel in place: the same row widgets, the chosen row marked.
    panel = open();
    QWidget* row = panel->findChild<QWidget*>("model:think-1");
    pill->setChoice({{pillThinker, pillPlain, pillHidden}, "think-1", "high", std::nullopt, false});
    EXPECT_EQ(pill->labelText(), "Thinker High");
    EXPECT_EQ(panel->findChild<QWidget*>("model:think-1"), row);
    EXPECT_EQ(panel->model().yours().lastDiff(), (ui::RowDiff{.changed = {0}}));  // that row alone
    EXPECT_EQ(row->accessibleDescription(), "selected");
    EXPECT_FALSE(panel->findChild<ui::OrvanSwitch*>("automatic")->isOn());
    // The chosen effort clears back to the default.
    QTest::mouseClick(panel->findChild<ui::OrvanButton*>("effort:high"), Qt::LeftButton);
    EXPECT_EQ(owner.calls.back(), "effort -");

    // The owner closes the picker itself: no echo back.
    const auto changes = openChanges.size();
    pill->setOpen(false);
    EXPECT_EQ(pill->panel(), nullptr);
    EXPECT_EQ(openChanges.size(), changes);
}

TEST_F(ModelPickerPillTest, PicturesHideModelsThatCannotReadThem) {
    pill->setChoice({{pillThinker, pillPlain, pillHidden}, std::nullopt, std::nullopt, std::nullopt, true});
    ModelPickerPanel* panel = open();
    EXPECT_EQ(panel->findChild<QWidget*>("model:plain-1"), nullptr);
    EXPECT_NE(panel->findChild<QWidget*>("model:think-1"), nullptr);
    EXPECT_FALSE(panel->findChild<QWidget*>("effortRow")->isVisible());
}

}  // namespace
}  // namespace orvan
