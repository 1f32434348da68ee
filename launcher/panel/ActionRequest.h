#pragma once

// The model request of a launcher action: the prompt filled with the captured input, the picked model and
// the action's limits.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/async/Task.h"
#include "launcher/foundation/LauncherAction.h"
#include "launcher/foundation/LauncherConfiguration.h"
#include "launcher/gateway/LLMRequest.h"
#include "launcher/panel/CaptureSnapshot.h"

namespace orvan {

namespace ActionRequest {

// The text that stands for "{{input}}": the selection, the clipboard's text, or the query, by the action's
// input; `clipboard` is read only when the input asks for it. A missing text is empty.
std::string inputText(const Action& action, const CaptureSnapshot& snapshot, const std::string& query,
                      const std::function<std::optional<std::string>()>& clipboard);

// The request, over the given model list: PlatformError "auth_required" when not `signedIn`; the image error
// (LLMError unsupported) when an image is needed and none was captured; the model choice's own errors.
LLMRequest build(const Action& action, const CaptureSnapshot& snapshot, const std::string& query,
                 const AppConfig& config, const std::vector<LLMModel>& models,
                 const std::function<std::optional<std::string>()>& clipboard);

// The same with the model list fetched (not forced) through `listModels`.
Task<LLMRequest> make(Action action, CaptureSnapshot snapshot, std::string query, AppConfig config, bool signedIn,
                      std::function<Task<std::vector<LLMModel>>(bool)> listModels,
                      std::function<std::optional<std::string>()> clipboard);

}  // namespace ActionRequest

// The prompt of an image action for the language the user reads: "{{language}}" filled in; the built-in
// image translations retargeted; any other prompt unchanged.
std::string promptLanguageRewrite(const std::string& prompt, const std::string& actionID,
                                  const std::optional<std::string>& basedOnID, const std::string& language);

}  // namespace orvan
