#pragma once

// The accessibility bus through the accessibility module (liborvan_accessibility.so, loaded with the first
// question): its nodes as AccessibleNode, and the app of a process. libatspi keeps caches of its own, so one
// question at a time: every use runs on the bus's thread (AtspiBus). Blocking.

#include <cstdint>
#include <memory>
#include <optional>

#include "launcher/tools/readers/AccessibleNode.h"
#include "launcher/tools/readers/accessibility/AccessibilityModule.h"

namespace orvan {

// The module, connected to the bus; null when it cannot be loaded (logged once) or the bus cannot be reached.
// On the bus's thread.
const OrvanAccessibilityFunctions* connectedAccessibilityModule();

// A node on the bus; every question is a D-Bus round trip, bounded by libatspi's time-out.
class AtspiNode final : public AccessibleNode {
public:
    AtspiNode(const OrvanAccessibilityFunctions& module, OrvanAccessible* accessible)
        : module_(module), accessible_(accessible) {}
    ~AtspiNode() override;
    AtspiNode(const AtspiNode&) = delete;
    AtspiNode& operator=(const AtspiNode&) = delete;

    bool focused() const override;
    bool passwordText() const override;
    std::optional<std::string> selection() const override;
    int childCount() const override;
    std::unique_ptr<AccessibleNode> child(int index) const override;
    std::unique_ptr<AccessibleNode> focusedDescendant() const override;
    std::optional<std::int32_t> processId() const;
    bool editable() const;
    // The caret's offset in the node's text; none when it has no text or the app does not answer.
    std::optional<int> caretOffset() const;
    // Each true when the app accepted the request.
    bool setCaretOffset(int offset) const;
    bool grabFocus() const;
    // The same node of the same app (the bus's nodes are kept once per app and object, while held).
    bool sameAs(const AtspiNode& other) const { return accessible_ == other.accessible_; }

private:
    const OrvanAccessibilityFunctions& module_;
    OrvanAccessible* accessible_;
};

// The app of process `pid` among the bus's apps (at most 500 looked at); none when it is not on the bus.
std::unique_ptr<AtspiNode> atspiApplication(const OrvanAccessibilityFunctions& module, std::int32_t pid);

}  // namespace orvan
