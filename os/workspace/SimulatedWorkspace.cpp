/*
 * Records each request and settles its outcome during the call itself, then leaves it to answer()
 * to report that outcome after the delay. Failures are looked up by plain text in one list that
 * all kinds of request share.
 */
#include "base/async/Sleep.h"
#include "os/workspace/Workspace.h"

namespace orvan {
namespace {

// The answer after the delay; holds nothing of the workspace.
Task<void> answer(Clock& clock, Duration delay, std::optional<std::string> failure) {
    // With no delay the clock is not waited on at all. A failure is thrown inside the task, so it
    // reaches whoever awaits it, not the caller of open() or launch().
    if (delay > Duration::zero()) co_await sleepFor(clock, delay);
    if (failure) throw WorkspaceError(*failure);
}

}  // namespace

Task<void> SimulatedWorkspace::open(std::filesystem::path path) {
    opened_.push_back(path);
    std::optional<std::string> failure;
    // The loop does not stop at a match, so the last entry added for a path wins.
    for (const auto& [key, description] : failures_)
        if (key == path.string()) failure = description;
    return answer(clock_, delay_, std::move(failure));
}

Task<void> SimulatedWorkspace::openLink(std::string link) {
    linked_.push_back(link);
    std::optional<std::string> failure;
    for (const auto& [key, description] : failures_)
        if (key == link) failure = description;
    return answer(clock_, delay_, std::move(failure));
}

Task<void> SimulatedWorkspace::launch(std::vector<std::string> arguments,
                                      std::optional<std::filesystem::path> workingDirectory) {
    std::optional<std::string> failure;
    // An empty list is still recorded below; the test in the loop keeps front() from being called
    // on it.
    if (arguments.empty()) failure = "Nothing to start";
    for (const auto& [key, description] : failures_)
        if (!arguments.empty() && key == arguments.front()) failure = description;
    // Comes after the lookup, because the move empties `arguments`.
    launched_.push_back({std::move(arguments), std::move(workingDirectory)});
    return answer(clock_, delay_, std::move(failure));
}

Task<void> SimulatedWorkspace::activate(std::string busName) {
    std::optional<std::string> failure;
    for (const auto& [key, description] : failures_)
        if (key == busName) failure = description;
    activated_.push_back(std::move(busName));
    return answer(clock_, delay_, std::move(failure));
}

// The entry is not tied to opening: the same text given to openLink(), launch() or activate()
// fails as well.
void SimulatedWorkspace::failOpening(std::filesystem::path path, std::string description) {
    failures_.emplace_back(path.string(), std::move(description));
}

void SimulatedWorkspace::failLaunching(std::string program, std::string description) {
    failures_.emplace_back(std::move(program), std::move(description));
}

}  // namespace orvan
