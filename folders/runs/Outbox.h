#pragma once

// The delivery of results left in the worker's journal: the worker, started in outbox mode, offers its stored
// results one by one; each is completed on the service and the worker is told to forget it ("ack"), hold it for
// good ("conflict") or offer it again later ("retain"). The worker's final counts of pending and conflicting
// results go to the progress store for the pages.

#include <string>
#include <vector>

#include "base/async/Task.h"
#include "folders/runs/WorkRun.h"

namespace orvan {

struct Outbox {
    WorkContext context;
    std::vector<std::string> exclude;  // question keys of the questions running now (at most 4 are sent)

    // One delivery; never fails.
    Task<void> run() const;

    // The service codes that refuse a result for good.
    static bool isConflict(const std::string& code);
};

}  // namespace orvan
