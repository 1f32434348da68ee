#pragma once

// ClipboardRowCache: what the Clipboard tab's rows share from one reading of the rows to the next. The rows are
// made afresh on every reading; a row whose local record or cloud item is equal to the one its entry was made
// from shares that entry's payload and title, so a reading copies no copied text and lays out no title again.
// Entries not used by the latest reading are dropped at the next one. One owner, one thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/Collation.h"
#include "core/platform/ClipboardItem.h"
#include "launcher/clipboard/ClipboardSearchTexts.h"
#include "launcher/clipboard/LauncherClipboardItem.h"
#include "launcher/foundation/ClipboardRecord.h"

namespace orvan {

class ClipboardRowCache {
public:
    struct Entry {
        LauncherClipboardItem::Origin origin;
        std::string title;
        // The last search asked about the entry: its name and the answer.
        mutable std::optional<std::pair<std::string, bool>> searched;
        // Its searched texts weighed for the last search's rules (see weighed).
        mutable std::shared_ptr<const ClipboardSearchTexts> weighed;
    };

    // The most the entries' weighed texts may take together; past it, searches read the texts themselves.
    static constexpr std::size_t weighedBudget = 32u << 20;
    // The most text one reading weighs, past its first text: the rest is weighed by the readings after, and
    // searched as it is meanwhile, so that no key typed waits for a whole history to be weighed.
    static constexpr std::size_t weighedPerReading = 256u << 10;

    // Starts a reading: the entries the reading before did not use go.
    void begin();
    // The entry of a local record (titled by ClipboardRecord::title), kept when the record is unchanged.
    const Entry& local(const ClipboardRecord& record);
    // The entry of a cloud item, titled by `title` when made, kept when the item is unchanged.
    const Entry& cloud(const ClipboardItem& item, const std::function<std::string(const ClipboardItem&)>& title);
    // The answer of `search` for an entry of this reading to the search named `key`: asked once per entry and
    // search, so a reading with the same search asks only about entries new to it.
    static bool answer(const Entry& entry, const std::string& key, const std::function<bool()>& search);
    // Whether the title of a row of this reading holds the search named `query` (its text and rules), as
    // `search` tells of a title (given the title weighed by `collator`, of `rules`, when the row's entry has
    // it): asked once per title and search, so a reading with the same search asks only about titles new to
    // it.
    bool titleHolds(const LauncherClipboardItem& row, const std::string& query,
                    const std::function<bool(const std::string& title, const ClipboardSearchTexts* weighed)>& search,
                    const text::Collator& collator, const std::string& rules);
    // The searched texts of an entry of this reading (a record's text, source and title, or its title only;
    // a cloud item's title) weighed by `collator`, whose rules ClipboardSearchTexts::rulesOf names `rules`:
    // made once per entry and rules, within weighedBudget and weighedPerReading; none past them.
    const ClipboardSearchTexts* weighed(const Entry& entry, const text::Collator& collator, const std::string& rules,
                                        bool titleOnly = false);
    // What the entries' weighed texts take.
    std::size_t weighedBytes() const { return weighedBytes_; }

private:
    struct Entries {
        std::unordered_map<std::string, Entry> current;   // used by this reading
        std::unordered_map<std::string, Entry> previous;  // left from the reading before
    };
    template <class Value, class Title>
    const Entry& find(Entries& entries, const Value& value, const Title& title);
    // An entry goes: its weighed texts no longer count.
    void forget(const Entry& entry);

    Entries local_;
    Entries cloud_;
    std::size_t weighedBytes_ = 0;
    std::size_t weighedThisReading_ = 0;  // bytes of text
};

}  // namespace orvan
