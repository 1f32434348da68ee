#pragma once

// ModelPicker: the pure logic behind the chat composer's model choice. Turns the person's model library into
// picker entries, decides which entries are offered, searches them, cycles a model's reasoning effort and
// builds the composer's short label. The automatic choice (the service picks the model) is the absence of an
// entry; its label is "Automatic". No state, no input or output.

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "core/platform/PlatformAccount.h"

namespace orvan::ModelPicker {

// The reasoning efforts, in cycling order; also their wire values.
inline const std::array<std::string, 3>& efforts() {
    static const std::array<std::string, 3> values{"low", "medium", "high"};
    return values;
}

// How long a model counts as new: 14 days.
inline constexpr std::chrono::seconds newFor{1'209'600};

// One entry of the picker, identified by `id`; equal and hashed by all six fields.
struct Entry {
    std::string id;
    std::string name;
    std::vector<std::string> efforts;  // all of efforts(), or empty
    bool shown = false;                // the model is in the person's picker
    bool isNew = false;                // available for less than newFor
    bool readsImages = false;

    bool operator==(const Entry&) const = default;
};

// The entries of the callable models of kind "chat", in the library's order.
std::vector<Entry> entries(const std::vector<PlatformAccount::Model>& library, TimePoint now);

// Whether a model with that `newSince` text is new at `now`: the text is read as RFC 3339 (with or without
// fractional seconds) or as a plain "yyyy-MM-dd" date at midnight UTC; new when 0 <= now - then < newFor.
// An absent or unreadable text is not new.
bool isNew(const std::optional<std::string>& newSince, TimePoint now);

// The entries offered as choices: the shown ones, and with `pictures` only those that read images.
std::vector<Entry> choices(const std::vector<Entry>& entries, bool pictures);

struct SearchResult {
    std::vector<Entry> yours;   // matching entries that are shown
    std::vector<Entry> others;  // matching entries that are not

    bool operator==(const SearchResult&) const = default;
};

// Entries whose "name id" text (name lower-cased without diacritics, id lower-cased) contains every word of
// the query (lower-cased, without diacritics, split at white space). With `pictures`, entries that do not read
// images are left out. A query without words matches every entry.
SearchResult search(std::string_view query, const std::vector<Entry>& entries, bool pictures);

// The effort after `current` in the entry's efforts, wrapping around; the first effort when `current` is
// absent or not offered; none without an entry or for an entry without efforts.
std::optional<std::string> nextEffort(const std::optional<std::string>& current, const std::optional<Entry>& entry);

// The composer's label: the entry's name (or "Automatic"), then a space and the capitalised effort when the
// effort is one the entry (or, without an entry, the picker) offers.
std::string label(const std::optional<Entry>& model, const std::optional<std::string>& effort);

}  // namespace orvan::ModelPicker

template <>
struct std::hash<orvan::ModelPicker::Entry> {
    std::size_t operator()(const orvan::ModelPicker::Entry& entry) const noexcept;
};
