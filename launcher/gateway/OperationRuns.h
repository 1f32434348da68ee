#pragma once

// Running a launcher request as one AI operation on the account platform, from its pending-run file to the
// end of its answer.

#include <memory>
#include <optional>
#include <string>

#include "launcher/gateway/OperationPolling.h"

namespace orvan {

class PlatformProvider;
struct LLMRequest;
struct PlatformRun;

// Codes that keep a run without an operation id on disk (besides the transient ones).
bool keepsUncreatedRun(const std::string& code);
// Codes after which a run refreshes the person's access (forced) before its stream ends.
bool refreshesAccess(const std::string& code);

// PlatformProvider.stream: starts a new run of `request` (with the launcher action's id) and returns its
// answer stream at once. The run task runs on the provider's executor: model check, operation body,
// account check, the run file, the create call (key "orvan:chat:action:" + run key, one retry with the
// account a "plan_account_required" names), then follow() to the end. The stream yields the answer text in
// pieces and ends normally after success, otherwise with the run's error. Dropping the stream cancels the
// run: while signed in and not quitting the run is marked cancelRequested and its operation is cancelled
// by a task of its own; otherwise it stays on disk for resume(). An identity change ends it with
// CancellationError without touching the run's file. Main thread only.
AnswerStream stream(std::shared_ptr<PlatformProvider> provider, LLMRequest request,
                    std::optional<std::string> actionID);

// PlatformProvider.resume: takes up a run that an earlier stream left on disk (as pendingRuns() lists it).
// The run's saved text comes first as one piece; then it is created when it has no id (same body, same key),
// cancelled first when its reader had stopped, and followed after its cursor. Main thread only.
AnswerStream resume(std::shared_ptr<PlatformProvider> provider, PlatformRun run);

}  // namespace orvan
