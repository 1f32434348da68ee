/*
 * Finds the focused editable field of another app, notes its caret, and later writes that caret
 * back. Both calls hand their work to the bus through call() and return its result. capture()
 * passes the field out inside a CaretSpot as an untyped pointer and put() casts it back, so a spot
 * given to put() must come from this class's capture().
 */
#include "launcher/tools/readers/CaretAccess.h"

#include <deque>

#include "launcher/tools/readers/AtspiBus.h"
#include "launcher/tools/readers/AtspiNode.h"

namespace orvan {

namespace {

// The node the app names as focused, else the first focused node breadth-first within `maxNodes`.
std::unique_ptr<AtspiNode> focusedNode(const AtspiNode& app, int maxNodes) {
    // AtspiNode hands out only AtspiNode objects as AccessibleNode, so the downcast holds;
    // release() passes the ownership on to the typed pointer.
    if (auto named = app.focusedDescendant())
        return std::unique_ptr<AtspiNode>(static_cast<AtspiNode*>(named.release()));
    std::deque<std::unique_ptr<AtspiNode>> queue;
    int visited = 0;
    const auto enqueueChildren = [&](const AtspiNode& node) {
        // Queued nodes count against the limit as well, so children that could not be visited any
        // more are not fetched. With a limit of 400, one node visited and 150 queued, at most 249
        // children are taken.
        const int room = maxNodes - visited - static_cast<int>(queue.size());
        const int count = std::min(node.childCount(), std::max(room, 0));
        for (int i = 0; i < count; ++i) {
            if (auto child = node.child(i)) queue.emplace_back(static_cast<AtspiNode*>(child.release()));
        }
    };
    // The app itself uses up one visit, though its own focus is not tested.
    ++visited;
    enqueueChildren(app);
    while (!queue.empty() && visited < maxNodes) {
        std::unique_ptr<AtspiNode> node = std::move(queue.front());
        queue.pop_front();
        ++visited;
        if (node->focused()) return node;
        enqueueChildren(*node);
    }
    return nullptr;
}

}  // namespace

AtspiCaretAccess::AtspiCaretAccess(AtspiBus& bus) : bus_(bus) {}

CaretCapture AtspiCaretAccess::capture(std::int32_t pid) {
    return bus_.call([this, pid](const OrvanAccessibilityFunctions* module) -> CaretCapture {
        if (module == nullptr) return {.why = "the accessibility bus cannot be reached"};
        const auto app = atspiApplication(*module, pid);
        if (!app) return {.why = "the app is not on the accessibility bus"};
        std::unique_ptr<AtspiNode> field = focusedNode(*app, kMaxNodes);
        if (!field) return {.why = "the app names no focused field"};
        if (!field->editable()) return {.why = "the focused element is not editable text"};
        const std::optional<int> offset = field->caretOffset();
        if (!offset) return {.why = "the focused field gives no caret"};
        // The field is let go on the bus's thread, like every other use of it.
        std::shared_ptr<void> held(field.release(), [&bus = bus_](void* node) {
            bus.post([node](const OrvanAccessibilityFunctions*) { delete static_cast<AtspiNode*>(node); });
        });
        return {.spot = CaretSpot{std::move(held), *offset}};
    });
}

CaretPut AtspiCaretAccess::put(const CaretSpot& spot) {
    return bus_.call([&spot](const OrvanAccessibilityFunctions* module) -> CaretPut {
        const auto* field = static_cast<const AtspiNode*>(spot.field.get());
        if (field == nullptr || module == nullptr) return {.why = "the accessibility bus cannot be reached"};
        CaretPut done;
        // A field still focused at the noted offset is left alone; one that gives no offset
        // compares unequal and is written. After a lost focus the caret is written without
        // comparing, even when grabFocus() failed.
        if (!field->focused()) {
            done.focused = field->grabFocus();
            if (!done.focused) done.why = "the field did not take the focus";
        } else if (field->caretOffset() == spot.offset) {
            return done;  // the app kept it
        }
        done.moved = field->setCaretOffset(static_cast<int>(spot.offset));
        if (!done.moved)
            done.why = done.why.empty() ? "the app refused the caret" : done.why + "; the app refused the caret";
        return done;
    });
}

}  // namespace orvan
