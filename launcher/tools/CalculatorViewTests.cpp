#include "launcher/tools/CalculatorView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "base/async/Clock.h"
#include "launcher/tools/CalculatorModel.h"
#include "launcher/tools/ToolWidgets.h"
#include "launcher/tools/testdata/FakeToolHost.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "ui/design/TextField.h"

namespace orvan {
namespace {

class CalculatorViewTest : public ::testing::Test {
protected:
    ManualClock clock;
    testing::FakeToolHost host;
    SimulatedPasteboard pasteboard;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    // Declared after what it points to and before the view, which holds a reference to it; the
    // view is thus destroyed first.
    CalculatorModel model{{.host = &host, .pasteboard = &pasteboard, .defaults = defaults.get(), .clock = &clock}};
    CalculatorView view{model, host};

    void SetUp() override {
        view.resize(760, 520);
        view.show();
        // Runs the zero-delay timer that showEvent() sets to focus the field.
        QApplication::processEvents();
    }
    // Answers null when no key carries the label at this moment, for example "Deg" while the angle
    // is in radians.
    QPushButton* key(const QString& label) { return view.findChild<QPushButton*>("key:" + label); }
    QString preview() { return view.findChild<ToolLabel*>("preview")->text(); }
};

TEST_F(CalculatorViewTest, KeysEditTheExpressionAndThePreviewFollowsEveryKey) {
    for (const char* label : {"2", "+"}) QTest::mouseClick(key(label), Qt::LeftButton);
    auto* field = view.findChild<ui::TextField*>("expression");
    EXPECT_EQ(field->text(), "2+");
    // "2+" has no value yet, so the line holds its blank and Copy is off.
    EXPECT_EQ(preview(), " ");
    EXPECT_FALSE(view.findChild<QPushButton*>("copyResult")->isEnabled());
    QTest::mouseClick(key("3"), Qt::LeftButton);
    EXPECT_EQ(preview(), "5");
    EXPECT_TRUE(view.findChild<QPushButton*>("insertResult")->isEnabled());

    // The first "=" leaves 5, ÷ makes it "5÷", and the second "=" fails on that.
    QTest::mouseClick(key("="), Qt::LeftButton);
    QTest::mouseClick(key("÷"), Qt::LeftButton);
    QTest::mouseClick(key("="), Qt::LeftButton);
    EXPECT_EQ(preview(), "Check the expression");

    // setText() doesn't count as an edit, so the model keeps "5÷" until the first typed character
    // replaces it.
    field->setText("");
    QTest::keyClicks(field, "sqrt(16)");  // typed by hand: only the text changes
    EXPECT_EQ(model.expression(), "sqrt(16)");
    EXPECT_EQ(model.error(), "Check the expression");
    QTest::mouseClick(key("C"), Qt::LeftButton);
    EXPECT_EQ(preview(), " ");
}

TEST_F(CalculatorViewTest, SecondFunctionsAndTheAngleKeyRelabelTheKeypad) {
    EXPECT_NE(key("eˣ"), nullptr);
    QTest::mouseClick(key("2nd"), Qt::LeftButton);
    for (const char* label : {"yˣ", "2ˣ", "logᵧ", "log₂", "sin⁻¹", "cos⁻¹", "tan⁻¹", "sinh⁻¹", "cosh⁻¹", "tanh⁻¹"}) {
        EXPECT_NE(key(label), nullptr) << label;
    }
    // The key names the current unit: clicking Rad switches to degrees and the same key then reads
    // Deg.
    QTest::mouseClick(key("Rad"), Qt::LeftButton);
    EXPECT_NE(key("Deg"), nullptr);
    EXPECT_EQ(view.findChild<ToolLabel*>("angleUnit")->text(), "Degrees");
    const auto rows = CalculatorView::keyRows(false, false, ",");
    EXPECT_EQ(rows[4][8], ",");
}

TEST_F(CalculatorViewTest, HistoryColumnListsResultsAndRecallsThem) {
    EXPECT_FALSE(view.findChild<QWidget*>("calculatorHistory")->isVisible());
    for (const char* label : {"6", "×", "7", "="}) QTest::mouseClick(key(label), Qt::LeftButton);
    QTest::mouseClick(view.findChild<QPushButton*>("historyToggle"), Qt::LeftButton);
    EXPECT_TRUE(view.findChild<QWidget*>("calculatorHistory")->isVisible());
    // The row exists because the toggle has just opened the column for the first time; before that
    // no rows are built.
    auto* row = view.findChild<QPushButton*>("history:" + QString::fromStdString(model.history()[0].id.lowercase()));
    ASSERT_NE(row, nullptr);
    // C empties the expression but not the history, so the row pointer stays valid. Recalling
    // brings back the result 42, not the text 6×7.
    QTest::mouseClick(key("C"), Qt::LeftButton);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(model.expression(), "42");
    QTest::mouseClick(view.findChild<QPushButton*>("clearHistory"), Qt::LeftButton);
    EXPECT_TRUE(model.history().empty());
    EXPECT_TRUE(view.findChild<QWidget*>("historyEmpty")->isVisible());
    EXPECT_FALSE(view.findChild<QPushButton*>("clearHistory")->isEnabled());
}

}  // namespace
}  // namespace orvan
