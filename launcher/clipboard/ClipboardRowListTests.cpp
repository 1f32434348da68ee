#include "launcher/clipboard/ClipboardRowList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <map>

namespace orvan {
namespace {

constexpr int kRow = 20;
constexpr int kStride = 22;

// A list of labelled rows in a scroll area 300 × 200, counting the rows it builds and brings up to date.
class ClipboardRowListTest : public ::testing::Test {
protected:
    QScrollArea area;
    ClipboardRowList* list = nullptr;
    std::vector<std::string> keys;
    std::map<std::string, std::string> labels;
    int made = 0;
    int updated = 0;

    void SetUp() override {
        area.setWidgetResizable(true);
        area.resize(300, 200);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        list = new ClipboardRowList(
            area, kRow, kStride - kRow,
            [this](std::size_t i) -> QWidget* {
                ++made;
                return new QLabel(QString::fromStdString(labels[keys[i]]));
            },
            [this](QWidget* row, std::size_t i) {
                ++updated;
                static_cast<QLabel*>(row)->setText(QString::fromStdString(labels[keys[i]]));
            });
        column->addWidget(list);
        column->addStretch(1);
        area.setWidget(content);
        area.show();
    }
    void show(std::vector<std::string> next, const std::function<bool(const std::string&)>& changed = {}) {
        const std::vector<std::string> before = keys;
        keys = next;
        list->apply(std::move(next), [&](std::size_t was, std::size_t) { return !changed || !changed(before[was]); });
        for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    QString text(std::size_t index) const {
        auto* label = static_cast<QLabel*>(list->rowAt(index));
        return label ? label->text() : QString();
    }
    QScrollBar& bar() { return *area.verticalScrollBar(); }
};

std::vector<std::string> numbered(int count) {
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) keys.push_back("k" + std::to_string(i));
    return keys;
}

TEST_F(ClipboardRowListTest, BuildsTheRowsNearTheShownPartOnly) {
    for (const auto& key : numbered(500)) labels[key] = "row " + key;
    show(numbered(500));
    EXPECT_EQ(list->count(), 500u);
    EXPECT_EQ(list->height(), 500 * kStride - (kStride - kRow));
    EXPECT_GT(list->builtCount(), 9u);  // the 200 shown pixels and more
    EXPECT_LT(list->builtCount(), 100u);
    EXPECT_EQ(text(0), "row k0");
    EXPECT_EQ(list->rowAt(499), nullptr);

    // Scrolled to the end: the last rows are built in their places, the first ones are gone.
    bar().setValue(bar().maximum());
    ASSERT_NE(list->rowAt(499), nullptr);
    EXPECT_EQ(list->rowAt(499)->geometry(), QRect(0, 499 * kStride, list->width(), kRow));
    EXPECT_EQ(list->rowAt(0), nullptr);
    EXPECT_LT(list->builtCount(), 100u);
    // Back at the top, the first row is built again.
    bar().setValue(0);
    EXPECT_EQ(text(0), "row k0");
}

TEST_F(ClipboardRowListTest, AChangeTouchesTheRowsItChangedAndKeepsTheScroll) {
    for (const auto& key : numbered(300)) labels[key] = "row " + key;
    show(numbered(300));
    bar().setValue(bar().maximum());
    QWidget* last = list->rowAt(299);
    QWidget* before = list->rowAt(298);
    const int scrolled = bar().value();

    // A new row at the top and one row changed: the built rows keep their widgets and move down a row.
    auto next = numbered(300);
    next.insert(next.begin(), "new");
    labels["new"] = "row new";
    labels["k298"] = "changed";
    show(next, [](const std::string& key) { return key == "k298"; });
    EXPECT_EQ(bar().value(), scrolled);
    EXPECT_EQ(list->rowAt(300), last);
    EXPECT_EQ(last->y(), 300 * kStride);
    EXPECT_EQ(list->rowAt(299), before);
    EXPECT_EQ(text(299), "changed");
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(list->rowAt(0), nullptr);  // the new top row is far from the shown part

    // Rows whose keys left the list go.
    show({"k299"});
    EXPECT_EQ(list->count(), 1u);
    EXPECT_EQ(list->rowAt(0), last);
    EXPECT_EQ(list->builtCount(), 1u);
    EXPECT_EQ(last->y(), 0);
}

}  // namespace
}  // namespace orvan
