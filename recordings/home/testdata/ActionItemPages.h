/*
 * Builds action item replies as JSON text: pageJSON() joins the text() of its items into one page,
 * and itemID() supplies predictable ids for them.
 */
#pragma once

// Pages of the action items feed as the service sends them, for the store tests.

#include <string>
#include <vector>

namespace orvan::testing {

// Values are spliced in without escaping, so they must not hold quotes or backslashes.
struct ItemJSON {
    std::string id;  // a UUID text
    bool mine = true;
    bool completed = false;
    int version = 1;
    std::string extra;  // more keys, each starting with ","

    std::string text() const {
        return R"({"id":")" + id +
               R"(","result_id":"C0FFEE00-1111-4222-8333-444455556666","recording_id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
                "meeting_title":"Weekly","revision":"rev-1","step_index":2,"title":"Send the notes","overdue":false,
                "no_due_date":false,"date_needs_review":false,"due_date":"2025-03-07","assigned_to_me":)" +
               (mine ? "true" : "false") + R"(,"completed":)" + (completed ? "true" : "false") + R"(,"version":)" +
               std::to_string(version) + extra + "}";
    }
};

// `open` is written as given and not counted from `items`, so a test can send totals larger than
// the page. An empty cursor leaves out next_cursor.
inline std::string pageJSON(const std::vector<ItemJSON>& items, int open, const std::string& cursor = {},
                            const std::string& workspace = "W") {
    std::string out = R"({"workspace_id":")" + workspace + R"(","counts":{"open":)" + std::to_string(open) +
                      R"(,"overdue":0,"no_due_date":0,"date_needs_review":0},"items":[)";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i].text();
    out += "]";
    if (!cursor.empty()) out += R"(,"next_cursor":")" + cursor + R"(")";
    return out + "}";
}

// Pads the number to the 12 digits of a UUID's last group: 7 gives
// "00000000-0000-4000-8000-000000000007". Expects `n` not to be negative.
inline std::string itemID(int n) {
    std::string digits = std::to_string(n);
    return "00000000-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
}

}  // namespace orvan::testing
