/*
 * Works out, without sending or clearing anything itself, how local overrides move onto account
 * actions. held reduces each override to a switch and a normal-form shortcut, and plan compares
 * these with the Mac actions to give a Send or a Drop for each key that holds something.
 */
#include "launcher/actions/LocalSwitches.h"

#include <set>
#include <unordered_map>

#include "base/UUID.h"
#include "core/actions/ActionShortcut.h"

namespace orvan::LocalSwitches {

const std::array<std::uint8_t, 16>& idNamespace() {
    static const std::array<std::uint8_t, 16> bytes =
        UUID::parse("5d0d8f4e-3a51-5f0c-9a0e-6b9a0c1f2e77").value_or(UUID()).bytes;
    return bytes;
}

std::string nameBasedUUID(const std::array<std::uint8_t, 16>& nameSpace, std::string_view name) {
    std::string hex = UUID::nameBased(UUID(nameSpace), name).lowercase();
    std::erase(hex, '-');
    return hex;
}

std::map<std::string, Held> held(const std::map<std::string, AppConfig::ActionOverride>& overrides) {
    std::map<std::string, Held> map;
    for (const auto& [key, override] : overrides) {
        Held h;
        h.enabled = override.isEnabled;
        // The modifiers and key are joined before normalizing: shift, command and return become
        // "shift+command+enter", then "cmd+shift+enter". A hotkey with an empty key and no
        // modifiers leaves no shortcut.
        if (override.hotkey) {
            std::string text;
            for (const std::string& modifier : override.hotkey->modifiers) text += modifier + "+";
            text += override.hotkey->key == "return" ? std::string("enter") : override.hotkey->key;
            h.shortcut = ActionShortcut::normalize(text);
        }
        map.emplace(key, std::move(h));
    }
    return map;
}

std::vector<Step> plan(const std::map<std::string, Held>& heldSwitches, const std::vector<AccountAction>& macActions) {
    std::unordered_map<std::string, const AccountAction*> byID;
    std::set<std::string> inUse;
    for (const AccountAction& action : macActions) {
        byID.emplace(action.id, &action);  // the first of an id wins
        if (action.shortcut) inUse.insert(*action.shortcut);
    }
    std::vector<Step> steps;
    for (const auto& [key, h] : heldSwitches) {  // std::map: ascending key order
        if (!h.enabled && !h.shortcut) continue;
        const AccountAction* action = nullptr;
        if (auto it = byID.find(key); it != byID.end()) {
            action = it->second;
        } else if (key.starts_with("p-") || key.starts_with("t-")) {
            // The whole key is hashed, prefix included, and the prefix is put in front again:
            // "p-summarize" becomes "p-" and 32 hex digits.
            const std::string derived = key.substr(0, 2) + nameBasedUUID(idNamespace(), key);
            if (auto d = byID.find(derived); d != byID.end()) action = d->second;
        }
        if (action == nullptr) {
            steps.emplace_back(Drop{key});
            continue;
        }
        std::optional<bool> enabled;
        if (h.enabled && *h.enabled != action->enabled) enabled = h.enabled;
        std::optional<std::string> shortcut;
        // An account shortcut is never replaced. inUse also grows with each shortcut sent, so when
        // two keys hold the same one, the first in key order gets it and the later can send only
        // its switch.
        if (!action->shortcut && h.shortcut && !inUse.contains(*h.shortcut) && !ActionShortcut::isTabKey(*h.shortcut)) {
            shortcut = h.shortcut;
            inUse.insert(*h.shortcut);
        }
        if (enabled || shortcut) {
            steps.emplace_back(Send{key, action->id, enabled, shortcut});
        } else {
            steps.emplace_back(Drop{key});
        }
    }
    return steps;
}

}  // namespace orvan::LocalSwitches
