#pragma once

// An action that the person keeps in the account: a named prompt with its settings, used in one place (this
// computer's launcher, the phone keyboard, the phone's photo actions, or a recording's transcript). The
// record as the account backend sends it, the list reply, and the place and owner enumerations with the
// per-place constants the editor and the settings pane read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

enum class ActionPlace { meetings, mac, keyboard, iphone };

// One input an action may take in a place: its stored value and the words shown for it.
struct ActionInputChoice {
    std::string_view value;
    std::string_view label;
};

namespace ActionPlaces {
// Every place, in the order places are listed.
inline constexpr std::array<ActionPlace, 4> allCases{ActionPlace::meetings, ActionPlace::mac, ActionPlace::keyboard,
                                                     ActionPlace::iphone};
}  // namespace ActionPlaces

// The raw string ("meetings", "mac", "keyboard", "iphone"), also the place's id.
std::string_view toString(ActionPlace place);
// Exact, case-sensitive match of the raw strings; none for any other string.
std::optional<ActionPlace> parseActionPlace(std::string_view raw);
std::string_view label(ActionPlace place);
// Where an action of the place runs, in one line.
std::string_view line(ActionPlace place);
const std::vector<ActionInputChoice>& inputs(ActionPlace place);
std::string_view defaultInput(ActionPlace place);
// The most characters a name may have in the place.
std::size_t nameLimit(ActionPlace place);

enum class ActionOwner { orvan, team, personal };
std::string_view toString(ActionOwner owner);
std::optional<ActionOwner> parseActionOwner(std::string_view raw);

struct AccountAction {
    struct Original {
        std::string id;
        ActionOwner owner = ActionOwner::orvan;
        bool operator==(const Original&) const = default;
    };
    // The colours of the action for the light and the dark appearance, as hexadecimal colour texts.
    struct Tint {
        std::string lightHex;
        std::string darkHex;
        bool operator==(const Tint&) const = default;
    };
    struct Person {
        std::string id;
        std::optional<std::string> name;
        bool operator==(const Person&) const = default;
    };

    std::string id;
    ActionPlace place = ActionPlace::mac;
    ActionOwner owner = ActionOwner::personal;
    std::optional<Original> basedOn;
    std::string name;
    std::string description;
    std::string instructions;
    std::optional<std::string> system;
    std::string input;
    std::string shape = "prose";
    std::optional<std::string> model;
    std::optional<std::string> icon;
    std::optional<Tint> tint;
    std::optional<std::string> code;
    std::optional<std::string> shortcut;
    bool enabled = true;
    std::optional<bool> autoRun;
    bool canEdit = true;
    std::optional<Person> createdBy;
    std::int64_t revision = 0;
    std::optional<std::string> updatedAt;
    std::optional<std::string> updatedPlatform;

    // An action of `place` with the place's default input and the owner's edit right (true for personal).
    static AccountAction make(std::string id, ActionPlace place, ActionOwner owner, std::string name);

    bool operator==(const AccountAction&) const = default;
};

// The reply that lists actions.
struct AccountActionList {
    std::vector<AccountAction> actions;
    std::optional<std::int64_t> revision;
    bool operator==(const AccountActionList&) const = default;
};

// Strict reading (a required key missing, a present key of the wrong type, an unknown place or owner throws
// JsonError) with the defaults of absent keys; a malformed "tint" alone reads as no tint. Writing leaves
// absent optionals out.
void from_json(const nlohmann::json& json, AccountAction& action);
void to_json(nlohmann::json& json, const AccountAction& action);
void from_json(const nlohmann::json& json, AccountActionList& list);
void to_json(nlohmann::json& json, const AccountActionList& list);

}  // namespace orvan
