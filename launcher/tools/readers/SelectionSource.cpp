#include "launcher/tools/readers/SelectionSource.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <string_view>

#include "launcher/tools/readers/accessibility/AccessibilityModule.h"
#include "os/log/Log.h"
#include "os/paths/AppModules.h"

namespace orvan {

std::optional<std::string> searchSelection(const AccessibleNode& root, int maxNodes) {
    struct Entry {
        const AccessibleNode* node;
        std::unique_ptr<AccessibleNode> owned;
    };
    std::deque<Entry> queue;
    queue.push_back({&root, nullptr});
    std::optional<std::string> firstSelection;
    int visited = 0;
    while (!queue.empty() && visited < maxNodes) {
        Entry entry = std::move(queue.front());
        queue.pop_front();
        ++visited;
        const AccessibleNode& node = *entry.node;
        if (auto text = node.selection(); text && !text->empty()) {
            if (node.focused()) return text;
            if (!firstSelection) firstSelection = std::move(text);
        }
        // Children only as far as the cap can still reach.
        const int room = maxNodes - visited - static_cast<int>(queue.size());
        const int count = std::min(node.childCount(), std::max(room, 0));
        for (int i = 0; i < count; ++i) {
            if (auto child = node.child(i)) {
                const AccessibleNode* raw = child.get();
                queue.push_back({raw, std::move(child)});
            }
        }
    }
    return firstSelection;
}

std::optional<std::string> SelectionChain::selectedText(std::int32_t pid) {
    for (SelectionSource* source : sources_) {
        if (source == nullptr) continue;
        if (auto text = source->selectedText(pid); text && !text->empty()) return text;
    }
    return std::nullopt;
}

namespace {

constexpr const char* kModuleName = "liborvan_accessibility.so";

// The module's functions, loaded once per process; the module stays loaded. Null when it cannot be found or
// loaded, which is logged once: selections are then read from the primary selection only.
const OrvanAccessibilityFunctions* moduleFunctions() {
    static const OrvanAccessibilityFunctions* const functions = [] {
#ifdef ORVAN_ACCESSIBILITY_MODULE
        constexpr std::string_view buildCopy = ORVAN_ACCESSIBILITY_MODULE;
#else
        constexpr std::string_view buildCopy;
#endif
        std::string why;
        const OrvanAccessibilityFunctions* loaded = loadAppModuleTable<OrvanAccessibilityFunctionsFunction>(
            kModuleName, buildCopy, kOrvanAccessibilityFunctionsSymbol, kOrvanAccessibilityModuleVersion,
            "accessibility", why);
        if (loaded == nullptr) {
            log::app().error(
                "reading selections on the accessibility bus is not installed (%{public}s); reinstall "
                "the app",
                why);
        }
        return loaded;
    }();
    return functions;
}

// A node on the accessibility bus; every question is a D-Bus round trip, bounded by libatspi's timeout.
class AtspiNode final : public AccessibleNode {
public:
    AtspiNode(const OrvanAccessibilityFunctions& module, OrvanAccessible* accessible)
        : module_(module), accessible_(accessible) {}
    ~AtspiNode() override { module_.release(accessible_); }

    bool focused() const override { return module_.focused(accessible_) != 0; }

    std::optional<std::string> selection() const override {
        std::string text;
        const auto sink = [](void* context, const char* utf8, std::size_t length) {
            static_cast<std::string*>(context)->assign(utf8, length);
        };
        if (module_.selection(accessible_, sink, &text) == 0) return std::nullopt;
        return text;
    }

    int childCount() const override { return module_.childCount(accessible_); }

    std::unique_ptr<AccessibleNode> child(int index) const override {
        OrvanAccessible* child = module_.child(accessible_, index);
        if (child == nullptr) return nullptr;
        return std::make_unique<AtspiNode>(module_, child);
    }

    std::optional<std::int32_t> processId() const {
        std::int32_t pid = 0;
        if (module_.processId(accessible_, &pid) == 0) return std::nullopt;
        return pid;
    }

private:
    const OrvanAccessibilityFunctions& module_;
    OrvanAccessible* accessible_;
};

std::mutex& atspiMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::unique_ptr<AtspiSelectionSource> AtspiSelectionSource::connect() {
    std::lock_guard lock(atspiMutex());
    const OrvanAccessibilityFunctions* module = moduleFunctions();
    if (module == nullptr || module->connect() == 0) return nullptr;
    return std::unique_ptr<AtspiSelectionSource>(new AtspiSelectionSource());
}

std::optional<std::string> AtspiSelectionSource::selectedText(std::int32_t pid) {
    // libatspi keeps caches of its own: one question at a time.
    std::lock_guard lock(atspiMutex());
    const OrvanAccessibilityFunctions& module = *moduleFunctions();  // connected: the module is loaded
    OrvanAccessible* desktop = module.desktop();
    if (desktop == nullptr) return std::nullopt;
    AtspiNode desktopNode(module, desktop);
    const int apps = std::min(desktopNode.childCount(), 500);
    for (int i = 0; i < apps; ++i) {
        auto app = desktopNode.child(i);
        if (!app) continue;
        if (static_cast<AtspiNode&>(*app).processId() == pid) return searchSelection(*app);
    }
    return std::nullopt;
}

}  // namespace orvan
