/*
 * Turns the accessibility module's C function table into C++ nodes. A caller gets the table from
 * connectedAccessibilityModule(), finds an app with atspiApplication(), then goes down through
 * child() or focusedDescendant(). Each handle the module gives out goes into an AtspiNode, whose
 * destructor releases it. Zero results and null handles become false, none or null for the caller.
 */
#include "launcher/tools/readers/AtspiNode.h"

#include <algorithm>
#include <string_view>

#include "os/log/Log.h"
#include "os/paths/AppModules.h"

namespace orvan {

namespace {

constexpr const char* kModuleName = "liborvan_accessibility.so";

// The module's functions, loaded once per process; the module stays loaded. Null when it cannot be found or
// loaded, which is logged once: selections are then read from the primary selection only, and no field is
// told a password field.
const OrvanAccessibilityFunctions* moduleFunctions() {
    // A null result is kept too, so a module that failed to load is not tried again in this
    // process.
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
                "reading other apps on the accessibility bus is not installed (%{public}s); reinstall the app", why);
        }
        return loaded;
    }();
    return functions;
}

}  // namespace

const OrvanAccessibilityFunctions* connectedAccessibilityModule() {
    const OrvanAccessibilityFunctions* module = moduleFunctions();
    // connect() is asked on each call, so a bus that could not be reached is tried again with the
    // next question, unlike a failed load.
    if (module == nullptr || module->connect() == 0) return nullptr;
    return module;
}

// The node owns its handle, hence no copies: a second owner would release it twice.
AtspiNode::~AtspiNode() { module_.release(accessible_); }

bool AtspiNode::focused() const { return module_.focused(accessible_) != 0; }

bool AtspiNode::passwordText() const { return module_.passwordText(accessible_) != 0; }

std::optional<std::string> AtspiNode::selection() const {
    std::string text;
    // The sink writes through a pointer to the local `text`, so it may run only during the
    // selection() call. A selection that succeeds but is empty gives an empty string, not none.
    const auto sink = [](void* context, const char* utf8, std::size_t length) {
        static_cast<std::string*>(context)->assign(utf8, length);
    };
    if (module_.selection(accessible_, sink, &text) == 0) return std::nullopt;
    return text;
}

int AtspiNode::childCount() const { return module_.childCount(accessible_); }

std::unique_ptr<AccessibleNode> AtspiNode::child(int index) const {
    OrvanAccessible* child = module_.child(accessible_, index);
    if (child == nullptr) return nullptr;
    return std::make_unique<AtspiNode>(module_, child);
}

std::unique_ptr<AccessibleNode> AtspiNode::focusedDescendant() const {
    OrvanAccessible* found = module_.focusedDescendant(accessible_);
    if (found == nullptr) return nullptr;
    return std::make_unique<AtspiNode>(module_, found);
}

std::optional<std::int32_t> AtspiNode::processId() const {
    std::int32_t pid = 0;
    if (module_.processId(accessible_, &pid) == 0) return std::nullopt;
    return pid;
}

bool AtspiNode::editable() const { return module_.editable(accessible_) != 0; }

std::optional<int> AtspiNode::caretOffset() const {
    int offset = 0;
    if (module_.caretOffset(accessible_, &offset) == 0) return std::nullopt;
    return offset;
}

bool AtspiNode::setCaretOffset(int offset) const { return module_.setCaretOffset(accessible_, offset) != 0; }

bool AtspiNode::grabFocus() const { return module_.grabFocus(accessible_) != 0; }

std::unique_ptr<AtspiNode> atspiApplication(const OrvanAccessibilityFunctions& module, std::int32_t pid) {
    OrvanAccessible* desktop = module.desktop();
    if (desktop == nullptr) return nullptr;
    AtspiNode desktopNode(module, desktop);
    const int apps = std::min(desktopNode.childCount(), 500);
    for (int i = 0; i < apps; ++i) {
        // `desktop` belongs to desktopNode, which has to live as long as this loop.
        OrvanAccessible* app = module.child(desktop, i);
        if (app == nullptr) continue;
        auto node = std::make_unique<AtspiNode>(module, app);
        // An app that does not tell its pid gives none, which equals no pid. Looking for 20 among
        // apps with 10, none and 20 releases the first two nodes and returns the third.
        if (node->processId() == pid) return node;
    }
    return nullptr;
}

}  // namespace orvan
