#include "launcher/tools/readers/SelectionSource.h"

#include <atspi/atspi.h>

#include <deque>
#include <mutex>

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

// A node on the accessibility bus; every question is a D-Bus round trip, bounded by libatspi's timeout.
class AtspiNode final : public AccessibleNode {
public:
    explicit AtspiNode(AtspiAccessible* accessible) : accessible_(accessible) {}
    ~AtspiNode() override {
        if (accessible_ != nullptr) g_object_unref(accessible_);
    }

    bool focused() const override {
        AtspiStateSet* states = atspi_accessible_get_state_set(accessible_);
        if (states == nullptr) return false;
        const bool focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        g_object_unref(states);
        return focused;
    }

    std::optional<std::string> selection() const override {
        AtspiText* text = atspi_accessible_get_text_iface(accessible_);
        if (text == nullptr) return std::nullopt;
        std::optional<std::string> out;
        GError* error = nullptr;
        if (atspi_text_get_n_selections(text, &error) > 0 && error == nullptr) {
            AtspiRange* range = atspi_text_get_selection(text, 0, &error);
            if (range != nullptr && error == nullptr && range->end_offset > range->start_offset) {
                gchar* chars = atspi_text_get_text(text, range->start_offset, range->end_offset, &error);
                if (chars != nullptr && error == nullptr) out = std::string(chars);
                g_free(chars);
            }
            if (range != nullptr) g_free(range);
        }
        if (error != nullptr) g_error_free(error);
        g_object_unref(text);
        return out;
    }

    int childCount() const override {
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(accessible_, &error);
        if (error != nullptr) {
            g_error_free(error);
            return 0;
        }
        return count;
    }

    std::unique_ptr<AccessibleNode> child(int index) const override {
        GError* error = nullptr;
        AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible_, index, &error);
        if (error != nullptr) {
            g_error_free(error);
            if (child != nullptr) g_object_unref(child);
            return nullptr;
        }
        if (child == nullptr) return nullptr;
        return std::make_unique<AtspiNode>(child);
    }

    AtspiAccessible* accessible() const { return accessible_; }

private:
    AtspiAccessible* accessible_;
};

std::mutex& atspiMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::unique_ptr<AtspiSelectionSource> AtspiSelectionSource::connect() {
    std::lock_guard lock(atspiMutex());
    static const bool ready = [] {
        if (atspi_init() > 1) return false;  // 0: ready; 1: already was; 2: no bus
        atspi_set_timeout(250, 1000);
        return true;
    }();
    if (!ready) return nullptr;
    return std::unique_ptr<AtspiSelectionSource>(new AtspiSelectionSource());
}

std::optional<std::string> AtspiSelectionSource::selectedText(std::int32_t pid) {
    // libatspi keeps caches of its own: one question at a time.
    std::lock_guard lock(atspiMutex());
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (desktop == nullptr) return std::nullopt;
    AtspiNode desktopNode(desktop);
    const int apps = std::min(desktopNode.childCount(), 500);
    for (int i = 0; i < apps; ++i) {
        auto app = desktopNode.child(i);
        if (!app) continue;
        GError* error = nullptr;
        const auto appPid = static_cast<std::int32_t>(
            atspi_accessible_get_process_id(static_cast<AtspiNode&>(*app).accessible(), &error));
        if (error != nullptr) {
            g_error_free(error);
            continue;
        }
        if (appPid == pid) return searchSelection(*app);
    }
    return std::nullopt;
}

}  // namespace orvan
