/*
 * Keeps one process-wide table from objects to their hooks, which hooksOf reads to report each
 * hook's present state. Links run both ways, so whichever side is destroyed first removes itself
 * from the other.
 */
#include "ui/qt/Hook.h"

#include <QObject>

#include <algorithm>
#include <unordered_map>

namespace orvan::ui {

// Which hooks each object has: its own members and the sets it adopted. An object's entry goes when the object
// does; its members have unregistered themselves by then, and each adopted set forgets the object.
struct HookRegistry {
    struct Entry {
        std::vector<const HookBase*> members;
        std::vector<const HookSet*> sets;
    };

    static std::unordered_map<const QObject*, Entry>& entries() {
        static std::unordered_map<const QObject*, Entry> all;
        return all;
    }

    static Entry& of(QObject* owner) {
        auto [at, added] = entries().try_emplace(owner);
        // Connected only when the entry is new, so each entry has one handler. By the time it runs
        // only the QObject part is left, so `owner` serves just as a key.
        if (added) QObject::connect(owner, &QObject::destroyed, [owner] { forget(owner); });
        return at->second;
    }

    static void adopt(QObject* owner, const HookSet& set) {
        auto& sets = of(owner).sets;
        if (std::find(sets.begin(), sets.end(), &set) != sets.end()) return;
        sets.push_back(&set);
        set.adopters_.push_back(owner);
    }

    static void forget(const QObject* owner) {
        auto found = entries().find(owner);
        if (found == entries().end()) return;
        for (const HookSet* set : found->second.sets) std::erase(set->adopters_, owner);
        // A hook that outlives its owner gets a null owner, and its destructor then leaves the
        // table alone.
        for (const HookBase* member : found->second.members) const_cast<HookBase*>(member)->owner_ = nullptr;
        entries().erase(found);
    }
};

HookBase::HookBase(QObject* owner, std::string_view name, Optional optional)
    : name_(name), optional_(optional), owner_(owner) {
    HookRegistry::of(owner).members.push_back(this);
}

HookBase::~HookBase() {
    if (owner_ == nullptr) return;
    // Looked up with find, as `of` would create an entry for an object that is going away.
    auto found = HookRegistry::entries().find(owner_);
    if (found != HookRegistry::entries().end()) std::erase(found->second.members, this);
}

HookSet::~HookSet() {
    for (QObject* owner : adopters_) {
        auto found = HookRegistry::entries().find(owner);
        if (found != HookRegistry::entries().end()) std::erase(found->second.sets, this);
    }
}

void adoptHooks(QObject* owner, const HookSet& set) { HookRegistry::adopt(owner, set); }

std::vector<HookState> hooksOf(const QObject& object) {
    std::vector<HookState> out;
    auto found = HookRegistry::entries().find(&object);
    if (found == HookRegistry::entries().end()) return out;
    const auto state = [&out](const HookBase& hook) {
        out.push_back({.name = hook.name(), .optionalReason = hook.optionalReason(), .set = hook.isSet()});
    };
    // Members come first in the order they registered, then the sets in the order they were
    // adopted.
    for (const HookBase* member : found->second.members) state(*member);
    for (const HookSet* set : found->second.sets) set->forEach(state);
    return out;
}

}  // namespace orvan::ui
