/*
 * Finds selected text by walking an app's accessible tree or by asking several sources in order,
 * treating an empty text like none so that the search goes on past it.
 */
#include "launcher/tools/readers/SelectionSource.h"

#include "launcher/tools/readers/AtspiBus.h"
#include "launcher/tools/readers/AtspiNode.h"

namespace orvan {

std::optional<std::string> searchSelection(const AccessibleNode& root, int maxNodes) {
    std::optional<std::string> firstSelection;
    std::optional<std::string> focusedSelection;
    visitBreadthFirst(root, maxNodes, [&](const AccessibleNode& node) {
        auto text = node.selection();
        if (!text || text->empty()) return false;
        if (node.focused()) {
            focusedSelection = std::move(text);
            // Ends the walk: a focused node with text wins even over an unfocused one met earlier,
            // which is only the fallback.
            return true;
        }
        if (!firstSelection) firstSelection = std::move(text);
        return false;
    });
    return focusedSelection ? focusedSelection : firstSelection;
}

std::optional<std::string> SelectionChain::selectedText(std::int32_t pid) {
    for (SelectionSource* source : sources_) {
        if (source == nullptr) continue;
        if (auto text = source->selectedText(pid); text && !text->empty()) return text;
    }
    return std::nullopt;
}

std::optional<std::string> AtspiSelectionSource::selectedText(std::int32_t pid) {
    // The app's nodes are used and dropped inside the call, on the bus's thread; only the string
    // leaves it.
    return bus_.call([pid](const OrvanAccessibilityFunctions* module) -> std::optional<std::string> {
        if (module == nullptr) return std::nullopt;
        auto app = atspiApplication(*module, pid);
        if (!app) return std::nullopt;
        return searchSelection(*app);
    });
}

}  // namespace orvan
