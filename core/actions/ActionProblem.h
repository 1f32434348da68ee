#pragma once

// The shared words about account actions: the sentence a failed actions call shows (with what the editor
// offers next) and the short descriptions of actions (owner tag, one-line summary, filters, model label,
// limits, the kind of a save). Pure; any thread.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/actions/AccountAction.h"

namespace orvan {

struct ActionProblem {
    std::string text;
    // Changed elsewhere since the editor opened it: offer "Save mine" and "Reload".
    bool conflict = false;
    // The account's actions should be read again: offer "Reload".
    bool reload = false;

    using DetailLookup = std::function<std::optional<std::string>(std::string_view key)>;
    // The sentence for a backend error code; `detail` reads the error's detail by key.
    static ActionProblem fromCode(std::string_view code, const DetailLookup& detail);

    bool operator==(const ActionProblem&) const = default;
};

namespace ActionWords {

enum class Tone { neutral, green, indigo };
enum class SaveKind { create, edit, copy };

inline constexpr std::size_t instructionsLimit = 16000;
inline constexpr std::size_t descriptionLimit = 200;
inline constexpr std::string_view kSaveFailed = "This couldn’t be saved. Check your connection and try again.";

// The inputs that hand the action text.
const std::set<std::string>& textInputs();
// The place filter of the actions list: none stands for All.
const std::vector<std::pair<std::optional<ActionPlace>, std::string_view>>& filters();

struct OwnerWords {
    std::string tag;
    Tone tone = Tone::neutral;
    std::optional<std::string> from;
    bool operator==(const OwnerWords&) const = default;
};
OwnerWords owner(const AccountAction& action);

std::vector<AccountAction> filter(const std::vector<AccountAction>& actions, std::optional<ActionPlace> place);

// The model's name, "Automatic → <automatic>" or "Automatic".
std::string model(const std::optional<std::string>& model, const std::optional<std::string>& automatic,
                  const std::map<std::string, std::string>& names);

// The one-line summary under an action's name.
std::string line(const AccountAction& action, const std::optional<std::string>& automatic,
                 const std::map<std::string, std::string>& names);

SaveKind saveKind(const AccountAction* action);

}  // namespace ActionWords

}  // namespace orvan
