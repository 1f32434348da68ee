/*
 * Exercises the observer list of Observable and the value wrapper ObservableValue: call order,
 * adding and removing observers while they are being called, lifetimes on both sides, and which
 * writes are announced. Callbacks append to a local vector or raise a counter, so an extra,
 * missing or misplaced call shows in the final comparison. Each subscription is held in a local,
 * since a discarded one would end at once.
 */
#include "base/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

TEST(ObservableTest, NotifiesObserversInOrderUntilTheirSubscriptionEnds) {
    Observable model;
    std::vector<std::string> calls;
    auto a = model.observe([&] { calls.push_back("a"); });
    auto b = model.observe([&] { calls.push_back("b"); });
    model.notify();
    b.reset();
    model.notify();
    {
        // c lives only for this block: its destructor unsubscribes it, so the last notification
        // reaches a alone.
        auto c = model.observe([&] { calls.push_back("c"); });
        model.notify();
    }
    model.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a", "a", "c", "a"}));
    EXPECT_EQ(model.observerCount(), 1u);
}

TEST(ObservableTest, ObserverRemovedDuringANotificationIsNotCalledAgain) {
    Observable model;
    std::vector<std::string> calls;
    // Declared before the callback that captures it and assigned after it, so that second stands
    // later in the call order than the observer that removes it.
    Observable::Subscription second;
    auto first = model.observe([&] {
        calls.push_back("first");
        second.reset();  // removes a later observer before its turn
    });
    second = model.observe([&] { calls.push_back("second"); });
    Observable::Subscription self;
    self = model.observe([&] {
        calls.push_back("self");
        self.reset();    // removes itself
        model.notify();  // a nested notification skips both removed observers
    });
    model.notify();
    model.notify();
    // The first notification gives "first", "self" and the nested "first"; the second gives the
    // last "first".
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "first", "first"}));
    EXPECT_EQ(model.observerCount(), 1u);
}

TEST(ObservableTest, ObserverAddedDuringANotificationWaitsForTheNextOne) {
    Observable model;
    int late = 0;
    std::optional<Observable::Subscription> added;
    auto adder = model.observe([&] {
        // The check on added keeps this to one registration; without it every notification would
        // add another observer.
        if (!added) added = model.observe([&] { ++late; });
    });
    model.notify();
    EXPECT_EQ(late, 0);
    model.notify();
    EXPECT_EQ(late, 1);
}

TEST(ObservableTest, SubscriptionOutlivesItsObservableAndObserversMayDestroyIt) {
    Observable::Subscription kept;
    {
        Observable model;
        kept = model.observe([] {});
        EXPECT_TRUE(kept.active());
    }
    // The subscription still has its id, but its weak pointer has expired with the Observable.
    EXPECT_FALSE(kept.active());
    kept.reset();  // nothing left to remove from

    auto owned = std::make_unique<Observable>();
    int calls = 0;
    auto dropper = owned->observe([&] {
        ++calls;
        // Destroys the Observable inside its own notify(), which works because notify() holds a
        // shared pointer to the state until its loop ends.
        owned.reset();
    });
    owned->notify();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(owned, nullptr);
}

TEST(ObservableTest, ValueNotifiesOnlyWhenItChanges) {
    ObservableValue<std::string> title("a");
    std::vector<std::string> seen;
    auto sub = title.observe([&] { seen.push_back(title.get()); });
    title.set("a");
    title.set("b");
    title.set("b");
    title.set("");
    EXPECT_EQ(seen, (std::vector<std::string>{"b", ""}));

    // The copy gets a fresh, empty observer list, so writing to it leaves seen at two entries.
    ObservableValue<std::string> copy = title;  // copies the value, not the observers
    copy.set("c");
    EXPECT_EQ(seen.size(), 2u);
}

TEST(ObservableTest, ValuePublishedTellsOfEveryWriteAndChangesInPlace) {
    ObservableValue<std::vector<int>> list(std::vector<int>{1});
    const ObservableValue<std::vector<int>>& reader = list;  // what a model hands out: get and observe only
    std::vector<std::vector<int>> seen;
    auto sub = reader.observe([&] { seen.push_back(reader.get()); });
    list.publish({1});  // an equal value is told too
    list.change([](std::vector<int>& v) { v.push_back(2); });
    list.set({1, 2});  // set stays quiet on an equal value
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1}, {1, 2}}));
    EXPECT_EQ(reader->size(), 2u);
    EXPECT_EQ(reader.observerCount(), 1u);
}

}  // namespace
}  // namespace orvan
