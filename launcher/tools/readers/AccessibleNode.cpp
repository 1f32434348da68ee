/*
 * Walks a tree level by level through a queue that owns each child until its visit is over,
 * skipping children that come back null.
 */
#include "launcher/tools/readers/AccessibleNode.h"

#include <algorithm>
#include <deque>

namespace orvan {

void visitBreadthFirst(const AccessibleNode& root, int maxNodes,
                       const std::function<bool(const AccessibleNode&)>& visit) {
    struct Entry {
        const AccessibleNode* node;
        std::unique_ptr<AccessibleNode> owned;
    };
    std::deque<Entry> queue;
    queue.push_back({&root, nullptr});
    int visited = 0;
    while (!queue.empty() && visited < maxNodes) {
        Entry entry = std::move(queue.front());
        queue.pop_front();
        ++visited;
        const AccessibleNode& node = *entry.node;
        if (visit(node)) return;
        // Children only as far as the cap can still reach.
        const int room = maxNodes - visited - static_cast<int>(queue.size());
        // Queued nodes use up the cap too: with a cap of 20, 3 visited and 5 queued, at most 12
        // children are requested, whatever number the node claims.
        const int count = std::min(node.childCount(), std::max(room, 0));
        for (int i = 0; i < count; ++i) {
            if (auto child = node.child(i)) {
                const AccessibleNode* raw = child.get();
                queue.push_back({raw, std::move(child)});
            }
        }
    }
}

}  // namespace orvan
