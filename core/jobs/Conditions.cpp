/*
 * Folds monitor events into the current conditions and derives from them the one reason network
 * work has to wait. apply() writes the fields and networkWait() reads them afresh on each call, so
 * no reason is stored that could go stale.
 */
#include "core/jobs/Conditions.h"

namespace orvan {

namespace {

// Merges several lambdas into one visitor. The using declaration brings their call operators into
// one overload set; without it the call would be ambiguous.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

void Conditions::apply(const MonitorEvent& event) {
    // There is no catch-all handler, so a new event kind does not compile until it is handled
    // here. That is why ignored events have empty handlers.
    std::visit(Overloaded{
                   [this](const MonitorEvent::Network& e) {
                       online = e.available;
                       expensive = e.expensive;
                   },
                   [this](const MonitorEvent::Disk& e) { freeBytes = e.freeBytes; },
                   [this](const MonitorEvent::ProtectedData& e) { protectedDataAvailable = e.available; },
                   [this](const MonitorEvent::Sleep&) { asleep = true; },
                   [this](const MonitorEvent::Wake&) { asleep = false; },
                   [this](const MonitorEvent::WillQuit&) { quitting = true; },
                   [](const MonitorEvent::SignedIn&) {},
                   [](const MonitorEvent::SignedOut&) {},
                   [](const MonitorEvent::Launched&) {},
               },
               event.value);
}

// The first match wins: asleep and offline gives "sleep", and "network" appears only after waking.
std::optional<std::string> Conditions::networkWait() const {
    if (asleep) return std::string(JobState::Reason::sleep);
    if (!protectedDataAvailable) return std::string(JobState::Reason::firstUnlock);
    if (!online) return std::string(JobState::Reason::network);
    return std::nullopt;
}

}  // namespace orvan
