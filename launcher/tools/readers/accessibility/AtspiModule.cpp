#include <atspi/atspi.h>

#include <dlfcn.h>

#include <cstring>

#include "launcher/tools/readers/accessibility/AccessibilityModule.h"

namespace {

AtspiAccessible* node(OrvanAccessible* accessible) { return reinterpret_cast<AtspiAccessible*>(accessible); }
OrvanAccessible* handle(AtspiAccessible* accessible) { return reinterpret_cast<OrvanAccessible*>(accessible); }

// The bus's connections and libatspi's deferred events run on this context, which only the caller's thread
// dispatches. Left on the default context they would be dispatched by the app's main loop while the caller's
// thread questions the bus, and libatspi's caches would be changed from two threads at once.
GMainContext* busContext = nullptr;
// Whether libatspi's ties of its connections to a main context came through this module (see below).
bool tiesSteered = false;

}  // namespace

// libatspi ties each D-Bus connection it opens to a main context through this function, called through its own
// procedure linkage: the bus's connection, and the direct connection to an app that it opens from inside a reply
// once the app tells its address (that one always to the default context, whatever context it was told to use).
// Defined here, ahead of libatspi in the module's lookup scope, every such tie goes to the bus's context from the
// start, on the bus's thread; none is ever moved while another thread's loop may be dispatching it.
extern "C" __attribute__((visibility("default"))) void atspi_dbus_connection_setup_with_g_main(
    DBusConnection* connection, GMainContext* context) {
    using Tie = void (*)(DBusConnection*, GMainContext*);
    static const auto libatspisOwn = reinterpret_cast<Tie>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    if (connection == nullptr) return;  // no bus reached
    if (busContext != nullptr) {
        context = busContext;
        tiesSteered = true;
    }
    if (libatspisOwn != nullptr) libatspisOwn(connection, context);
}

namespace {

int connect() {
    static const bool ready = [] {
        busContext = g_main_context_new();
        // The context first (its deferred events go there too), so that nothing of the bus is ever on another.
        atspi_set_main_context(busContext);
        if (atspi_init() != 0) return false;  // 1: set up before this module; 2: no bus
        // A libatspi that does not tie its connections through this module (loaded before it by another library)
        // would race the main loop with every question: the bus is taken as out of reach.
        if (!tiesSteered) return false;
        atspi_set_timeout(250, 1000);
        return true;
    }();
    return ready ? 1 : 0;
}

void dispatch() {
    if (busContext == nullptr) return;
    while (g_main_context_iteration(busContext, FALSE)) {}
}

OrvanAccessible* desktop() { return handle(atspi_get_desktop(0)); }

void release(OrvanAccessible* accessible) {
    if (accessible != nullptr) g_object_unref(node(accessible));
}

int focused(OrvanAccessible* accessible) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node(accessible));
    if (states == nullptr) return 0;
    const bool focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    g_object_unref(states);
    return focused ? 1 : 0;
}

int selection(OrvanAccessible* accessible, OrvanAccessibleTextSink sink, void* context) {
    AtspiText* text = atspi_accessible_get_text_iface(node(accessible));
    if (text == nullptr) return 0;
    int found = 0;
    GError* error = nullptr;
    if (atspi_text_get_n_selections(text, &error) > 0 && error == nullptr) {
        AtspiRange* range = atspi_text_get_selection(text, 0, &error);
        if (range != nullptr && error == nullptr && range->end_offset > range->start_offset) {
            gchar* chars = atspi_text_get_text(text, range->start_offset, range->end_offset, &error);
            if (chars != nullptr && error == nullptr) {
                sink(context, chars, std::strlen(chars));
                found = 1;
            }
            g_free(chars);
        }
        if (range != nullptr) g_free(range);
    }
    if (error != nullptr) g_error_free(error);
    g_object_unref(text);
    return found;
}

int childCount(OrvanAccessible* accessible) {
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node(accessible), &error);
    if (error != nullptr) {
        g_error_free(error);
        return 0;
    }
    return count;
}

OrvanAccessible* child(OrvanAccessible* accessible, int index) {
    GError* error = nullptr;
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node(accessible), index, &error);
    if (error != nullptr) {
        g_error_free(error);
        if (child != nullptr) g_object_unref(child);
        return nullptr;
    }
    return handle(child);
}

int processId(OrvanAccessible* accessible, std::int32_t* pid) {
    GError* error = nullptr;
    const auto id = static_cast<std::int32_t>(atspi_accessible_get_process_id(node(accessible), &error));
    if (error != nullptr) {
        g_error_free(error);
        return 0;
    }
    *pid = id;
    return 1;
}

int passwordText(OrvanAccessible* accessible) {
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(node(accessible), &error);
    if (error != nullptr) {
        g_error_free(error);
        return 0;
    }
    return role == ATSPI_ROLE_PASSWORD_TEXT ? 1 : 0;
}

OrvanAccessible* focusedDescendant(OrvanAccessible* accessible) {
    AtspiCollection* collection = atspi_accessible_get_collection_iface(node(accessible));
    if (collection == nullptr) return nullptr;
    GArray* states = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
    const AtspiStateType focusedState = ATSPI_STATE_FOCUSED;
    g_array_append_val(states, focusedState);
    AtspiStateSet* stateSet = atspi_state_set_new(states);
    g_array_free(states, TRUE);
    // Nodes with every state of the set; no condition on attributes, roles or interfaces.
    AtspiMatchRule* rule =
        atspi_match_rule_new(stateSet, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
                             ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
    g_object_unref(stateSet);
    GError* error = nullptr;
    GArray* matches =
        atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
    g_object_unref(rule);
    g_object_unref(collection);
    AtspiAccessible* found = nullptr;
    if (matches != nullptr) {
        for (guint i = 0; i < matches->len; ++i) {
            AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, i);
            if (found == nullptr && error == nullptr) {
                found = match;  // the array's reference becomes the caller's
            } else if (match != nullptr) {
                g_object_unref(match);
            }
        }
        g_array_free(matches, TRUE);
    }
    if (error != nullptr) g_error_free(error);
    return handle(found);
}

int editable(OrvanAccessible* accessible) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node(accessible));
    if (states == nullptr) return 0;
    const bool editable = atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
    g_object_unref(states);
    return editable ? 1 : 0;
}

int caretOffset(OrvanAccessible* accessible, int* offset) {
    AtspiText* text = atspi_accessible_get_text_iface(node(accessible));
    if (text == nullptr) return 0;
    GError* error = nullptr;
    const gint caret = atspi_text_get_caret_offset(text, &error);
    g_object_unref(text);
    if (error != nullptr) {
        g_error_free(error);
        return 0;
    }
    if (caret < 0) return 0;
    *offset = caret;
    return 1;
}

int setCaretOffset(OrvanAccessible* accessible, int offset) {
    AtspiText* text = atspi_accessible_get_text_iface(node(accessible));
    if (text == nullptr) return 0;
    GError* error = nullptr;
    const gboolean done = atspi_text_set_caret_offset(text, offset, &error);
    g_object_unref(text);
    if (error != nullptr) {
        g_error_free(error);
        return 0;
    }
    return done ? 1 : 0;
}

int grabFocus(OrvanAccessible* accessible) {
    AtspiComponent* component = atspi_accessible_get_component_iface(node(accessible));
    if (component == nullptr) return 0;
    GError* error = nullptr;
    const gboolean done = atspi_component_grab_focus(component, &error);
    g_object_unref(component);
    if (error != nullptr) {
        g_error_free(error);
        return 0;
    }
    return done ? 1 : 0;
}

constexpr OrvanAccessibilityFunctions kFunctions{
    kOrvanAccessibilityModuleVersion,
    &connect,
    &dispatch,
    &desktop,
    &release,
    &focused,
    &selection,
    &childCount,
    &child,
    &processId,
    &passwordText,
    &focusedDescendant,
    &editable,
    &caretOffset,
    &setCaretOffset,
    &grabFocus,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const OrvanAccessibilityFunctions* orvanAccessibilityFunctions() {
    return &kFunctions;
}
