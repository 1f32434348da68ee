#pragma once

// Scripting other applications to read what the user has open there (a file manager's selection, a
// browser's page, a mail message): the permission to send them commands, and the run of one script.
//
// The desktop here has no general way for one program to script another: no file manager exposes its
// selection to other programs (the shared FileManager1 interface can only show items, not read them), and no
// browser or mail program takes such scripts. The system's automation therefore reports every target as not
// installed and runs no script; the simulated one answers what a test sets.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/Task.h"

namespace orvan {

// Whether the app may send commands to another application, in this order.
enum class AutomationStatus { allowed, denied, notAsked, unknown, notRunning, notInstalled };

std::string_view toString(AutomationStatus status) noexcept;

class AppAutomation {
public:
    virtual ~AppAutomation();

    // Whether this desktop lets one program script another at all; where it does not, no target is ever
    // reachable and the sources read through it are not offered.
    virtual bool scriptsOtherApps() const = 0;
    // Whether an application with this identifier runs now. Main thread; never blocks.
    virtual bool isRunning(std::string_view bundleID) = 0;
    // Whether the app may send commands to that application; `ask` lets the system ask the user. Callers must
    // be able to cancel the wait: a target that does not answer must not hold them.
    virtual Task<AutomationStatus> status(std::string bundleID, bool ask) = 0;
    // Runs one script and gives its text result; none when it cannot be compiled, fails or returns no text.
    // Cancelling the awaiting task abandons the run.
    virtual Task<std::optional<std::string>> run(std::string source) = 0;
};

// The automation of this desktop (see the top of this file).
std::unique_ptr<AppAutomation> makeSystemAppAutomation();

// The automation tests drive. Main thread only.
class SimulatedAppAutomation final : public AppAutomation {
public:
    // Applications that run, their statuses (unknown when not listed) and each script's output (a script that
    // is not listed yields none).
    std::set<std::string, std::less<>> running;
    std::map<std::string, AutomationStatus, std::less<>> statuses;
    std::map<std::string, std::optional<std::string>, std::less<>> outputs;
    // Scripts that never answer: their run waits on `clock` until it is cancelled.
    std::set<std::string, std::less<>> hanging;
    Clock* clock = nullptr;
    bool scripting = true;  // scriptsOtherApps()

    // What was asked, in order: "status:<id>:<ask>" and each script's source.
    std::vector<std::string> calls;
    // Scripts running now (at most one while the callers keep runs in a queue), and the most seen at once.
    int active = 0;
    int mostActive = 0;

    bool scriptsOtherApps() const override { return scripting; }
    bool isRunning(std::string_view bundleID) override;
    Task<AutomationStatus> status(std::string bundleID, bool ask) override;
    Task<std::optional<std::string>> run(std::string source) override;
};

}  // namespace orvan
