#pragma once

// Stand-ins for the subsystems this build does not have yet, one small object per subsystem, serving every
// interface through which the app reaches that subsystem. Each says once in the log what the person cannot do
// yet ("<service>: not available yet") when it is first reached, and otherwise does nothing; queries answer
// "off" (nothing recorded, nothing running, nothing listed). A subsystem that gets built replaces its stand-in
// by its module (OrvanApp.h says how) and the stand-in is deleted.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/streams/StreamNeighbours.h"
#include "app/launch/LaunchServices.h"
#include "launcher/actions/ShortcutsActions.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

// The services named so far in the log, each once. Main loop only.
class ServiceGaps {
public:
    // Logs "<service>: not available yet" the first time `service` is named.
    void name(std::string_view service);
    // The services named so far, in the order they were first named.
    const std::vector<std::string>& named() const { return named_; }

private:
    std::vector<std::string> named_;
};

class UnbuiltTextServices final : public TextServicesProvider {
public:
    explicit UnbuiltTextServices(ServiceGaps& gaps) : gaps_(gaps) {}
    void install() override { gaps_.name("text services"); }

private:
    ServiceGaps& gaps_;
};

}  // namespace orvan
