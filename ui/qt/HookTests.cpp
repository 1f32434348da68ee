#include "ui/qt/Hook.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>

namespace orvan::ui {
namespace {

struct PickerHooks {
    HookSet hooks;
    Hook<int(int)> pick{hooks, "pick"};
    Hook<void()> help{hooks, "help", Optional{"no help pages here"}};
};

class PickerObject : public QObject {
public:
    explicit PickerObject(PickerHooks hooks) : hooks_(std::move(hooks)) { adoptHooks(this, hooks_.hooks); }
    Hook<void(const std::string&)> onChosen{this, "onChosen"};
    PickerHooks hooks_;
};

std::string describe(const QObject& object) {
    std::string out;
    for (const HookState& hook : hooksOf(object))
        out += std::string(hook.name) + (hook.set ? " set" : " unset") +
               (hook.optionalReason.empty() ? "" : " (" + std::string(hook.optionalReason) + ")") + "; ";
    return out;
}

// An object lists its own hooks and those of the sets it adopted, each as it stands now: the copy a view keeps
// of a struct of hooks, not the struct it was made from.
TEST(Hook, AnObjectListsEachHookWithItsNameAndWhetherItIsSetNow) {
    PickerHooks given;
    given.pick = [](int n) { return n + 1; };
    PickerObject object(given);
    EXPECT_EQ(describe(object), "onChosen unset; pick set; help unset (no help pages here); ");

    std::string chosen;
    object.onChosen = [&chosen](const std::string& text) { chosen = text; };
    object.hooks_.help = [] {};
    given.pick = nullptr;  // the struct it was made from: not the view's
    EXPECT_EQ(describe(object), "onChosen set; pick set; help set (no help pages here); ");
    object.onChosen("a");
    EXPECT_EQ(chosen, "a");
    EXPECT_EQ(object.hooks_.pick(1), 2);

    object.hooks_.pick = std::function<int(int)>();  // an empty function leaves it unset
    EXPECT_EQ(describe(object), "onChosen set; pick unset; help set (no help pages here); ");
    EXPECT_TRUE(object.hooks_.pick == nullptr);
    EXPECT_TRUE(hooksOf(QObject()).empty());
}

// A hook handed on where a std::function is taken passes what it holds: an unset hook arrives empty, so the
// receiver's "none: leave it out" still holds.
TEST(Hook, HandedOnAsAFunctionAnUnsetHookStaysEmpty) {
    PickerHooks hooks;
    const PickerHooks& constant = hooks;
    const auto byValue = [](std::function<int(int)> f) { return static_cast<bool>(f); };
    const auto byReference = [](const std::function<int(int)>& f) { return static_cast<bool>(f); };
    std::function<int(int)> copied = constant.pick;
    EXPECT_FALSE(copied);
    EXPECT_FALSE(byValue(hooks.pick));
    EXPECT_FALSE(byValue(constant.pick));
    EXPECT_FALSE(byReference(constant.pick));
    EXPECT_FALSE(byValue(std::move(hooks.pick)));

    hooks.pick = [](int n) { return n * 2; };
    std::function<int(int)> set = constant.pick;
    ASSERT_TRUE(set);
    EXPECT_EQ(set(4), 8);
    EXPECT_TRUE(byValue(hooks.pick));
}

// Whichever goes first, the object or a set it adopted, the other no longer lists it or is told of it.
TEST(Hook, AnObjectAndTheSetsItAdoptedMayGoInEitherOrder) {
    auto outside = std::make_unique<PickerHooks>();
    {
        QObject object;
        adoptHooks(&object, outside->hooks);
        adoptHooks(&object, outside->hooks);  // once is enough
        EXPECT_EQ(hooksOf(object).size(), 2u);
        auto copy = std::make_unique<PickerHooks>(*outside);
        adoptHooks(&object, copy->hooks);
        EXPECT_EQ(hooksOf(object).size(), 4u);
        copy.reset();
        EXPECT_EQ(hooksOf(object).size(), 2u);
    }
    outside.reset();  // the object went first: nothing is left pointing at it

    auto object = std::make_unique<PickerObject>(PickerHooks{});
    auto member = std::make_unique<QObject>();
    {
        PickerHooks later;
        adoptHooks(member.get(), later.hooks);
    }
    EXPECT_TRUE(hooksOf(*member).empty());
    object.reset();
}

}  // namespace
}  // namespace orvan::ui
