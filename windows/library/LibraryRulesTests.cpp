/*
 * Checks the status test, the sections and the counts against small hand-built lists at one fixed
 * time. Items are made by their age before that time, and shape flattens a result into one line
 * per group, so a single comparison covers the filtering, the order, the pinned split and the
 * grouping. The cases lean on ties, blank searches, times after now and several locales, where a
 * changed rule shows first.
 */
#include "windows/library/LibraryRules.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using Kind = LibraryItem::Kind;
using Filter = LibraryFilter;
using Status = Filter::Status;

// Noon leaves 12 hours of the same day before it, so an age of 1 hour is today and 20 hours is
// yesterday.
const TimePoint kRulesNow = parseRFC3339("2026-12-19T12:00:00Z");  // the tests run with TZ=UTC

// A negative age puts the activity after kRulesNow: -48 hours gives December 21 at 12:00. The
// other fields keep their defaults, so created stays empty unless a test sets it.
LibraryItem make(Kind kind, std::string id, std::string title, std::chrono::hours ago) {
    LibraryItem item;
    item.kind = kind;
    item.id = std::move(id);
    item.title = std::move(title);
    item.lastActivity = kRulesNow - ago;
    return item;
}

std::vector<std::string> itemIDs(const std::vector<LibraryItem>& items) {
    std::vector<std::string> out;
    for (const LibraryItem& item : items) out.push_back(item.id);
    return out;
}

// Groups as "title: ids".
std::vector<std::string> shape(const LibrarySections& sections) {
    // An untitled section starts with a bare colon, as in ": a b", and pinned items come first
    // under a label made here.
    std::vector<std::string> out;
    if (!sections.pinned.empty()) {
        std::string line = "Pinned:";
        for (const auto& id : itemIDs(sections.pinned)) line += " " + id;
        out.push_back(line);
    }
    for (const LibrarySection& section : sections.sections) {
        std::string line = section.title + ":";
        for (const auto& id : itemIDs(section.items)) line += " " + id;
        out.push_back(line);
    }
    return out;
}

TEST(LibraryRules, TheStatusRuleReadsTheActivityState) {
    LibraryItem item = make(Kind::chat, "c", "C", std::chrono::hours(1));
    const auto admitted = [&] {
        std::vector<Status> out;
        // Runs the same item through the seven statuses, so a state that leaks into a second list
        // fails too.
        for (Status s : {Status::all, Status::running, Status::recording, Status::needsAttention, Status::done,
                         Status::archived, Status::recentlyDeleted}) {
            if (statusAdmits(s, item)) out.push_back(s);
        }
        return out;
    };
    EXPECT_EQ(admitted(), (std::vector<Status>{Status::all, Status::done}));  // idle
    item.runningOperationID = "op";
    EXPECT_EQ(admitted(), (std::vector<Status>{Status::all, Status::running}));
    item.activityState = "needs_attention";  // the service's state wins over the operation
    EXPECT_EQ(admitted(), (std::vector<Status>{Status::all, Status::needsAttention}));
    item.activityState = "uploading";  // any other state is done
    EXPECT_EQ(admitted(), (std::vector<Status>{Status::all, Status::done}));
    // The state is still "uploading" here, yet archiving takes the item out of all and done.
    item.archived = true;
    EXPECT_EQ(admitted(), (std::vector<Status>{Status::archived}));
}

TEST(LibraryRules, SectionsFilterOrderSplitAndGroup) {
    using std::chrono::hours;
    std::vector<LibraryItem> items = {
        make(Kind::chat, "today", "Notes 10", hours(1)),
        make(Kind::canvas, "yesterday", "Notes 2", hours(20)),  // 16:00 the day before
        make(Kind::recording, "week", "Standup", hours(72)),
        make(Kind::canvas, "old", "Archive plan", hours(24 * 40)),
        make(Kind::chat, "future", "Skewed", hours(-48)),  // later than now and not today
    };
    // The item "old" is the published one with a folder, and "week" is the pinned one; the
    // expectations below rely on both.
    items[3].published = true;
    items[3].folder = "";
    items[2].pinned = true;

    Filter filter;
    const LibraryQueryContext context{kRulesNow, "en_US"};
    // The default filter groups by date. "future" is 48 hours ahead, so it is not Today, but it is
    // later than now minus a week and lands in Previous 7 days.
    EXPECT_EQ(shape(librarySections(items, "", filter, context)),
              (std::vector<std::string>{"Pinned: week", "Today: today", "Yesterday: yesterday",
                                        "Previous 7 days: future", "Older: old"}));

    filter.sorting = Filter::Sorting::title;
    filter.grouping = Filter::Grouping::none;
    // A search of blanks filters nothing. Titles run Archive plan, Notes 2, Notes 10, Skewed: the
    // 2 precedes the 10 only by numeric collation.
    EXPECT_EQ(shape(librarySections(items, "  \t", filter, context)),
              (std::vector<std::string>{"Pinned: week", ": old yesterday today future"}));
    // The search is trimmed and case-insensitive; the pinned item that matches shows once.
    EXPECT_EQ(shape(librarySections(items, " notes ", filter, context)),
              (std::vector<std::string>{": yesterday today"}));
    EXPECT_EQ(shape(librarySections(items, "STAND", filter, context)), (std::vector<std::string>{"Pinned: week"}));

    filter.grouping = Filter::Grouping::type;
    filter.sorting = Filter::Sorting::lastActivity;
    // Within Chats the later time leads, so "future" precedes "today"; Recordings is absent
    // because its one item is pinned.
    EXPECT_EQ(shape(librarySections(items, "", filter, context)),
              (std::vector<std::string>{"Pinned: week", "Chats: future today", "Canvases: yesterday old"}));

    Filter narrow;
    narrow.publishedOnly = true;
    narrow.withFolder = true;  // an empty folder name counts
    EXPECT_EQ(shape(librarySections(items, "", narrow, context)), (std::vector<std::string>{"Older: old"}));
    narrow = {};
    narrow.activity = Filter::Activity::week;
    narrow.kinds = Filter::Kinds::chats;
    // "week" is inside the 7 days but is a recording, and "yesterday" is a canvas, so two chats
    // remain.
    EXPECT_EQ(shape(librarySections(items, "", narrow, context)),
              (std::vector<std::string>{"Today: today", "Previous 7 days: future"}));
    narrow.activity = Filter::Activity::today;
    narrow.kinds = Filter::Kinds::all;
    // Today asks for the same calendar day, so the item 48 hours ahead, which the week admitted,
    // drops out.
    EXPECT_EQ(shape(librarySections(items, "", narrow, context)), (std::vector<std::string>{"Today: today"}));

    narrow = {};
    narrow.grouping = Filter::Grouping::none;
    narrow.status = Status::recentlyDeleted;
    EXPECT_TRUE(shape(librarySections(items, "", narrow, context)).empty());
}

TEST(LibraryRules, CreatedOrderFallsBackToLastActivityAndKeepsTies) {
    using std::chrono::hours;
    std::vector<LibraryItem> items = {make(Kind::chat, "a", "A", hours(5)), make(Kind::chat, "b", "B", hours(5)),
                                      make(Kind::chat, "c", "C", hours(9))};
    // c gets a creation time 1 hour ago, which beats the 5 hours a and b fall back to, although
    // its activity is the oldest. a and b tie and keep their input order.
    items[2].created = kRulesNow - hours(1);
    Filter filter;
    filter.sorting = Filter::Sorting::created;
    filter.grouping = Filter::Grouping::none;
    EXPECT_EQ(shape(librarySections(items, "", filter, {kRulesNow, "en_US"})), (std::vector<std::string>{": c a b"}));
}

// Under the C locale the app's locale is ICU's en_US_POSIX, whose own rules tell "q" from "Q".
TEST(LibraryRules, TheSearchAndTheTitleOrderAreTheSameUnderTheCLocale) {
    using std::chrono::hours;
    const std::vector<LibraryItem> items = {make(Kind::chat, "quarterly", "Quarterly figures", hours(1)),
                                            make(Kind::canvas, "agenda", "agenda", hours(2)),
                                            make(Kind::recording, "creme", "Crème brûlée", hours(3))};
    Filter filter;
    filter.sorting = Filter::Sorting::title;
    filter.grouping = Filter::Grouping::none;
    for (const char* locale : {"en_US", "en_US_POSIX", "de_DE", ""}) {
        const LibraryQueryContext context{kRulesNow, locale};
        const auto found = [&](std::string_view search) {
            return shape(librarySections(items, search, filter, context));
        };
        // In plain byte order the capital Q and C would come before the small a; collation puts
        // agenda first.
        EXPECT_EQ(found(""), (std::vector<std::string>{": agenda creme quarterly"})) << locale;
        EXPECT_EQ(found("q"), (std::vector<std::string>{": quarterly"})) << locale;
        EXPECT_EQ(found("QUARTERLY F"), (std::vector<std::string>{": quarterly"})) << locale;
        EXPECT_EQ(found("A"), (std::vector<std::string>{": agenda quarterly"})) << locale;
        EXPECT_EQ(found("CRÈME"), (std::vector<std::string>{": creme"})) << locale;
        EXPECT_TRUE(found("creme").empty()) << locale;  // accents count in the sidebar's search
    }
}

TEST(LibraryRules, CountsTakeTheKindsAndTheStatusOnly) {
    std::vector<LibraryItem> items = {make(Kind::chat, "a", "A", std::chrono::hours(1)),
                                      make(Kind::canvas, "b", "B", std::chrono::hours(1)),
                                      make(Kind::chat, "c", "C", std::chrono::hours(1))};
    items[2].archived = true;
    Filter filter;
    filter.kinds = Filter::Kinds::chats;
    filter.publishedOnly = true;  // not applied to counts
    // Only a is left: b is a canvas and c is archived. None is published, so applying
    // publishedOnly would give 0.
    EXPECT_EQ(libraryCount(items, Status::all, filter), 1);
    EXPECT_EQ(libraryCount(items, Status::archived, filter), 1);
    EXPECT_EQ(libraryCount(items, Status::running, filter), 0);
}

}  // namespace
}  // namespace orvan
