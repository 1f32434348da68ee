// Searches of an app's accessible tree: its selected text, and the kind of its focused field.

#include <gtest/gtest.h>

#include "launcher/tools/readers/DesktopFocusedFieldReader.h"
#include "launcher/tools/readers/SelectionSource.h"

namespace orvan {
namespace {

// A tree built by the test; counts the children it hands out.
class FakeNode final : public AccessibleNode {
public:
    bool isFocused = false;
    bool isPassword = false;
    std::optional<std::string> selected;
    std::vector<std::shared_ptr<FakeNode>> kids;
    int claimedChildren = -1;  // more than it has, as a broken peer claims
    mutable int* handedOut = nullptr;
    // The focused node as the app names it in one question (the root only; none: it cannot be asked).
    std::shared_ptr<FakeNode> namedFocus;

    bool focused() const override { return isFocused; }
    bool passwordText() const override { return isPassword; }
    std::optional<std::string> selection() const override { return selected; }
    int childCount() const override { return claimedChildren >= 0 ? claimedChildren : static_cast<int>(kids.size()); }
    std::unique_ptr<AccessibleNode> child(int index) const override {
        if (handedOut != nullptr) ++*handedOut;
        if (index < static_cast<int>(kids.size()))
            return std::make_unique<Proxy>(kids[static_cast<std::size_t>(index)]);
        auto empty = std::make_shared<FakeNode>();
        empty->handedOut = handedOut;
        return std::make_unique<Proxy>(empty);
    }
    std::unique_ptr<AccessibleNode> focusedDescendant() const override {
        if (!namedFocus) return nullptr;
        return std::make_unique<Proxy>(namedFocus);
    }

private:
    struct Proxy final : AccessibleNode {
        explicit Proxy(std::shared_ptr<FakeNode> n) : node(std::move(n)) {}
        bool focused() const override { return node->focused(); }
        bool passwordText() const override { return node->passwordText(); }
        std::optional<std::string> selection() const override { return node->selection(); }
        int childCount() const override { return node->childCount(); }
        std::unique_ptr<AccessibleNode> child(int i) const override { return node->child(i); }
        std::unique_ptr<AccessibleNode> focusedDescendant() const override { return node->focusedDescendant(); }
        std::shared_ptr<FakeNode> node;
    };
};

std::shared_ptr<FakeNode> node(std::vector<std::shared_ptr<FakeNode>> kids = {}) {
    auto n = std::make_shared<FakeNode>();
    n->kids = std::move(kids);
    return n;
}

TEST(SearchSelectionTest, TheFocusedNodesSelectionWinsWhereverItSitsBreadthFirst) {
    auto focused = node();
    focused->isFocused = true;
    focused->selected = "chosen words";
    auto stale = node();
    stale->selected = "an old selection elsewhere";
    auto root = node({node({stale}), node({node({focused})})});
    EXPECT_EQ(searchSelection(*root), "chosen words");

    focused->isFocused = false;
    EXPECT_EQ(searchSelection(*root), "an old selection elsewhere");  // nothing focused: the first found
    stale->selected.reset();
    focused->selected.reset();
    EXPECT_EQ(searchSelection(*root), std::nullopt);
}

TEST(SearchSelectionTest, APeerClaimingAHundredThousandChildrenCostsAtMostTheCap) {
    int handedOut = 0;
    auto root = node();
    root->claimedChildren = 100'000;
    root->handedOut = &handedOut;
    EXPECT_EQ(searchSelection(*root, 200), std::nullopt);
    EXPECT_LT(handedOut, 200);
}

TEST(FocusedFieldTest, TheFocusedNodesRoleTellsAPasswordField) {
    const auto never = [] { return false; };
    struct Case {
        const char* name;
        bool password;  // the focused node's role
        bool named;     // the app names its focused node itself
        bool deep;      // the focused node sits beyond the search's reach
        FocusedField field;
    };
    for (const Case& c : {
             Case{"password field, found by search", true, false, false, FocusedField::password},
             Case{"plain field, found by search", false, false, false, FocusedField::ordinary},
             Case{"password field, named by the app", true, true, false, FocusedField::password},
             Case{"plain field, named by the app", false, true, false, FocusedField::ordinary},
             Case{"password field named by the app, deep down", true, true, true, FocusedField::password},
             Case{"focused node out of reach", true, false, true, FocusedField::unknown},
         }) {
        SCOPED_TRACE(c.name);
        auto field = node();
        field->isFocused = true;
        field->isPassword = c.password;
        auto unfocusedPassword = node();
        unfocusedPassword->isPassword = true;
        auto holder = node({field});
        for (int i = 0; i < (c.deep ? 20 : 1); ++i) holder = node({holder});
        auto app = node({node({unfocusedPassword}), holder});
        if (c.named) app->namedFocus = field;
        EXPECT_EQ(focusedFieldOf(*app, 20, never), c.field);
    }
    // Nothing focused at all (the app's window is not the active one).
    EXPECT_EQ(focusedFieldOf(*node({node(), node()}), 20, never), FocusedField::unknown);
}

TEST(FocusedFieldTest, ASearchThatRunsOutOfTimeKnowsNothing) {
    auto field = node();
    field->isFocused = true;
    field->isPassword = true;
    auto app = node({node(), node(), node({field})});
    int asked = 0;
    // Time that runs out before the focused node (the fifth breadth-first) is reached, then just after.
    EXPECT_EQ(focusedFieldOf(*app, 20, [&] { return ++asked > 4; }), FocusedField::unknown);
    asked = 0;
    EXPECT_EQ(focusedFieldOf(*app, 20, [&] { return ++asked > 6; }), FocusedField::password);
    // Out of time before the first question: the app is not asked at all.
    app->namedFocus = field;
    EXPECT_EQ(focusedFieldOf(*app, 20, [] { return true; }), FocusedField::unknown);
}

}  // namespace
}  // namespace orvan
