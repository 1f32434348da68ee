/*
 * Presses keys on a real CalculatorModel and checks the expression text, the message, the memory
 * and the history that result. The model runs against in-memory user defaults, a simulated
 * pasteboard and a fake host, so what it saves, copies or inserts can be read back. Input comes as
 * key labels, with setExpression or recall where a text has to be in place first. A second model
 * built over the same defaults stands for a restart of the launcher.
 */
#include "launcher/tools/CalculatorModel.h"

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "launcher/tools/testdata/FakeToolHost.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"

namespace orvan {
namespace {

class CalculatorModelTest : public ::testing::Test {
protected:
    ManualClock clock;
    testing::FakeToolHost host;
    SimulatedPasteboard pasteboard;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    // Must stay the last member: make() takes the addresses of the four above, so they have to be
    // constructed before the model and destroyed after it.
    std::unique_ptr<CalculatorModel> model = make();

    // Can be called again within a test; the new model shares the same defaults and so loads what
    // the first one saved. Rand is pinned to 0.25 to make its text predictable.
    std::unique_ptr<CalculatorModel> make() {
        return std::make_unique<CalculatorModel>(CalculatorModel::Options{
            .host = &host, .pasteboard = &pasteboard, .defaults = defaults.get(), .clock = &clock, .random = [] {
                return 0.25;
            }});
    }
    void keys(std::initializer_list<const char*> labels) {
        for (const char* label : labels) model->press(label);
    }
    // The history as saved, not as held by the model. Nothing saved reads as an empty list, while
    // data that doesn't decode makes value() throw and fails the test.
    std::vector<CalculatorModel::Entry> stored() {
        std::optional<Bytes> data = defaults->data(CalculatorModel::historyKey);
        if (!data) return {};
        return CalculatorModel::decodeHistory(std::string(data->begin(), data->end())).value();
    }
};

TEST_F(CalculatorModelTest, EqualsRecordsTheResultAndTheNextKeyStartsAnewOrContinues) {
    keys({"2", "+", "3", "="});
    EXPECT_EQ(model->expression(), "5");
    ASSERT_EQ(model->history().size(), 1u);
    EXPECT_EQ(model->history()[0].expression, "2+3");
    EXPECT_EQ(model->history()[0].result, "5");
    EXPECT_EQ(stored(), model->history());

    model->press("4");
    EXPECT_EQ(model->expression(), "4");
    // recall puts the result 5 back in place of the 4, and the operator then continues from it
    // instead of replacing it as the digit did.
    model->recall(model->history()[0]);
    model->press("×");
    EXPECT_EQ(model->expression(), "5×");
    model->recall(model->history()[0]);
    model->press("EE");
    EXPECT_EQ(model->expression(), "5e");
}

TEST_F(CalculatorModelTest, TwoOperandKeysFoldTheirOperationIntoTheExpression) {
    struct Case {
        std::initializer_list<const char*> keys;
        const char* evaluated;
        const char* result;
    };
    // The order of the operands differs by key. With yˣ the first value is the exponent, so 2 then
    // 3 gives 3^2 = 9; with ʸ√x the first is the radicand, so 8 then 3 gives the cube root of 8.
    const Case cases[] = {
        {{"2", "yˣ", "3", "="}, "(3)^(2)", "9"},
        {{"8", "ʸ√x", "3", "="}, "(8)^(1/(3))", "2"},
        {{"1", "0", "0", "logᵧ", "1", "0", "="}, "ln(100)/ln(10)", "2"},
    };
    for (const Case& c : cases) {
        model->press("C");
        keys(c.keys);
        ASSERT_FALSE(model->history().empty());
        EXPECT_EQ(model->history()[0].expression, c.evaluated);
        EXPECT_EQ(model->history()[0].result, c.result);
        EXPECT_FALSE(model->pending().has_value());
    }
}

TEST_F(CalculatorModelTest, TwoOperandKeyShowsItsHintAndRefusesAnEmptyExpression) {
    // Editing is switched off first to tell the two outcomes apart: a refused key leaves it off,
    // an accepted one turns it on for the next value.
    model->setEditing(false);
    model->press("yˣ");
    EXPECT_EQ(model->error(), "Enter a value first");
    EXPECT_FALSE(model->pending().has_value());
    EXPECT_FALSE(model->editing());

    keys({"2", "yˣ"});
    EXPECT_EQ(model->error(), "Enter the next value, then =");
    EXPECT_EQ(model->pending(), (CalculatorModel::Pending{"yˣ", "2"}));
    EXPECT_TRUE(model->editing());
    // The next key takes the hint away but keeps the operation pending, so the preview already
    // shows 3^2 before "=" is pressed.
    model->press("3");
    EXPECT_FALSE(model->error().has_value());
    EXPECT_EQ(model->preview(), "9");
}

TEST_F(CalculatorModelTest, FailedEqualsKeepsEverythingAndSaysSo) {
    model->press("=");
    EXPECT_EQ(model->error(), "Check the expression");
    EXPECT_TRUE(model->history().empty());
    // Any message from a failed "=" lasts until a later key; here the 2 and + clear it, and the
    // second failure leaves "2+" as typed.
    keys({"2", "+"});
    EXPECT_FALSE(model->error().has_value());
    model->press("=");
    EXPECT_EQ(model->expression(), "2+");
    EXPECT_EQ(model->error(), "Check the expression");
}

TEST_F(CalculatorModelTest, WrapsTakeTheLastOperand) {
    struct Case {
        const char* before;
        const char* key;
        const char* after;
    };
    // What counts as the last operand: a call with its name, a number with its exponent (the minus
    // in 1.5e-7 is no operator), a constant, a factorial with its "!", or one bracketed group.
    // Where there is none, as in "" and "2+", a 0 stands in.
    const Case cases[] = {
        {"", "x²", "(0)^2"},
        {"2+3", "x²", "2+(3)^2"},
        {"sin(30)", "x²", "(sin(30))^2"},
        {"1.5e-7", "x²", "(1.5e-7)^2"},
        {"2+1.5e-7", "x²", "2+(1.5e-7)^2"},
        {"12", "±", "(-(12))"},
        {"2+", "sin", "2+sin(0)"},
        {"2×π", "1/x", "2×1/(π)"},
        {"4!", "²√x", "sqrt(4!)"},
        {"3", "cos⁻¹", "acos(3)"},
        {"(1+2)×(3+4)", "x!", "(1+2)×((3+4))!"},
    };
    for (const Case& c : cases) {
        model->setExpression(c.before);
        model->press(c.key);
        EXPECT_EQ(model->expression(), c.after) << c.before << " " << c.key;
    }
}

TEST_F(CalculatorModelTest, ConstantsMultiplyImplicitlyAndStartAnewAfterAResult) {
    keys({"2", "π"});
    EXPECT_EQ(model->expression(), "2×π");
    keys({"=", "π"});
    EXPECT_EQ(model->expression(), "π");
    // No × goes in after an opening bracket. The comma key is stored as a point, and Rand's 0.25
    // follows that point without a × too.
    keys({"C", "(", "e"});
    EXPECT_EQ(model->expression(), "(e");
    keys({",", "Rand"});
    EXPECT_EQ(model->expression(), "(e.0.25");
}

TEST_F(CalculatorModelTest, AppendStopsAtTheLengthCapButWrapsStillApply) {
    // The key that brings the expression to exactly the cap is taken.
    model->setExpression(std::string(511, '1'));
    model->press("2");
    EXPECT_EQ(model->expression(), std::string(511, '1') + "2");
    model->setExpression(std::string(512, '1'));
    model->press("2");
    EXPECT_EQ(model->expression().size(), 512u);
    // The wrap adds four characters to the 512, giving 516: the cap holds for appended text, not
    // for wraps.
    model->press("x²");
    EXPECT_EQ(model->expression(), "(" + std::string(512, '1') + ")^2");
}

TEST_F(CalculatorModelTest, MemoryKeysUseTheExpressionAlone) {
    model->press("mr");
    EXPECT_EQ(model->expression(), "0");
    keys({"C", "2", "+"});
    // "2+" has no value, so m+ leaves the memory at 0.
    model->press("m+");
    EXPECT_EQ(model->memory(), 0);
    // 7 + 7 − 3 = 11. C between the steps empties the expression but not the memory.
    keys({"C", "7", "m+", "m+", "C", "3", "m−", "C", "mr"});
    EXPECT_EQ(model->memory(), 11);
    EXPECT_EQ(model->expression(), "11");
    model->press("mc");
    EXPECT_EQ(model->memory(), 0);
}

TEST_F(CalculatorModelTest, HistoryIsCutAtAHundredAndSurvivesANewModel) {
    // Results 0 to 100 make 101 entries, one over the limit, so the entry for 0 drops off the end.
    for (int i = 0; i < 101; ++i) {
        model->setExpression(std::to_string(i));
        model->press("=");
    }
    ASSERT_EQ(model->history().size(), 100u);
    EXPECT_EQ(model->history().front().result, "100");
    EXPECT_EQ(model->history().back().result, "1");
    // The hundred and first: its row comes in first, the oldest one's goes, and the rows between stay untouched.
    EXPECT_EQ(model->historyRows().lastDiff(), (ui::RowDiff{.removed = {99}, .inserted = {0}}));
    EXPECT_EQ(model->historyRows().keys().front(), model->history().front().id.lowercase());
    // Entries compare by id and date as well as text, so this also proves that both survive the
    // trip through the stored JSON.
    EXPECT_EQ(make()->history(), model->history());
    model->clearHistory();
    EXPECT_EQ(model->historyRows().lastDiff().removed.size(), 100u);
    EXPECT_TRUE(make()->history().empty());
}

TEST_F(CalculatorModelTest, ADamagedStoredHistoryLoadsEmpty) {
    // In turn: an entry without its date, an id that is no UUID, an object where an array belongs,
    // and text that is no JSON. One bad entry is enough to lose the whole list.
    const std::string cases[] = {
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","expression":"1","result":"1"}])",
        R"([{"id":"nope","expression":"1","result":"1","date":1}])",
        R"({"id":1})",
        "not json",
    };
    for (const std::string& json : cases) {
        defaults->set(CalculatorModel::historyKey, Bytes(json.begin(), json.end()));
        EXPECT_TRUE(make()->history().empty()) << json;
    }
    const std::string good = R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","expression":"1+1","result":"2",)"
                             R"("date":700000000.5}])";
    defaults->set(CalculatorModel::historyKey, Bytes(good.begin(), good.end()));
    ASSERT_EQ(make()->history().size(), 1u);
    EXPECT_EQ(make()->history()[0].date, fromReferenceSeconds(700000000.5));
}

TEST_F(CalculatorModelTest, InsertAndCopyHandTheResultToTheLauncher) {
    host.current.selectedText = "from the app";
    host.current.sourceApp = RunningApplication{.processID = 42, .name = "gedit"};
    keys({"6", "×", "7"});
    // No "=" is needed first: the value of 6×7 is worked out on the spot, and the expression and
    // history stay as they were.
    model->insertResult(true);
    ASSERT_EQ(host.inserted.size(), 1u);
    EXPECT_EQ(host.inserted[0].first, "42");
    EXPECT_EQ(host.inserted[0].second.selectedText, "from the app");
    EXPECT_EQ(host.hides, 1);

    model->insertResult(false);
    EXPECT_EQ(pasteboard.string(), "42");
    ASSERT_EQ(host.focusReturned.size(), 1u);
    EXPECT_EQ(host.focusReturned[0]->processID, 42);
    EXPECT_EQ(model->expression(), "6×7");
    EXPECT_TRUE(model->history().empty());

    host.signedIn = false;
    model->insertResult(true);
    EXPECT_EQ(host.signInScreens, 1);
    EXPECT_EQ(host.inserted.size(), 1u);
    host.signedIn = true;
    // "6×7+" has no value, so even when signed in nothing more is inserted.
    model->press("+");
    model->insertResult(true);
    EXPECT_EQ(host.inserted.size(), 1u);
    EXPECT_EQ(host.hides, 2);
}

}  // namespace
}  // namespace orvan
