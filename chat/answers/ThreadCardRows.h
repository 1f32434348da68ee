#pragma once

// The rows of the thread's small cards, apart from their widgets: each card is handed its list whole (by the
// thread row that shows it) and its rows here work out what changed, which the card applies. No Qt here.

#include <cstddef>
#include <string>
#include <vector>

#include "chat/answers/ThreadRow.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

// The searches and page reads of a running turn, oldest first, keyed by their place: the last one is under way,
// so a step changes with its text or when it stops being the one under way.
class ThreadStepRows {
public:
    struct Step {
        std::size_t place = 0;
        std::string text;
        bool underWay = false;  // the last one
        bool operator==(const Step&) const = default;
    };

    void set(std::vector<std::string> steps);
    const ui::KeyedRows<Step>& rows() const { return rows_; }

private:
    ui::KeyedRows<Step> rows_{[](const Step& step) { return std::to_string(step.place); }};
};

// The web pages an answer cites, keyed by the whole record: a record given twice is one row, and a kept row never
// changes.
class ThreadSourceRows {
public:
    static std::string key(const ThreadSource& source);

    void set(std::vector<ThreadSource> sources);
    const ui::KeyedRows<ThreadSource>& rows() const { return rows_; }

private:
    ui::KeyedRows<ThreadSource> rows_{&ThreadSourceRows::key};
};

}  // namespace orvan
