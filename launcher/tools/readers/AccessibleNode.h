#pragma once

// One node of an app's accessible tree (its widgets as the accessibility bus publishes them), and the bounded
// walk the readers search such a tree with. Every question may be a round trip to the app: blocking.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

class AccessibleNode {
public:
    virtual ~AccessibleNode() = default;
    virtual bool focused() const = 0;
    // Whether the node is a password field (the password-text role).
    virtual bool passwordText() const = 0;
    // The node's selected text when it has a text with a selection.
    virtual std::optional<std::string> selection() const = 0;
    virtual int childCount() const = 0;
    virtual std::unique_ptr<AccessibleNode> child(int index) const = 0;
    // The focused node below this one as the app itself finds it in one question; none when the app cannot
    // be asked that way or has no focused node.
    virtual std::unique_ptr<AccessibleNode> focusedDescendant() const { return nullptr; }
};

// Visits the tree breadth-first from `root`, at most `maxNodes` nodes however many children a node claims,
// until `visit` returns true.
void visitBreadthFirst(const AccessibleNode& root, int maxNodes,
                       const std::function<bool(const AccessibleNode&)>& visit);

}  // namespace orvan
