#pragma once

// The entry point of the accessibility module (liborvan_accessibility.so), which AtspiNode.cpp loads with
// dlopen the first time another app's selected text or focused field is read: libatspi and the X11 input libraries
// under it are not loaded at the app's start. The module only adapts libatspi's calls; the search of an app's tree
// stays with the caller. Plain C types only across the boundary: the module links libatspi and nothing of the app.
// Every call is a D-Bus round trip bounded by libatspi's time-outs. libatspi and its D-Bus connections are not safe
// from two threads at once: the caller makes every call on one thread of its own (AtspiBus), and the module keeps
// the bus's connections and events on a main context of its own that only that thread runs (`dispatch`), never the
// process's default context, which the app's main loop runs.

#include <cstddef>
#include <cstdint>

extern "C" {

// A node of an app's accessible tree, held until released.
struct OrvanAccessible;

using OrvanAccessibleTextSink = void (*)(void* context, const char* utf8, std::size_t length);

struct OrvanAccessibilityFunctions {
    int version;  // kOrvanAccessibilityModuleVersion of the module's build
    // Connects to the accessibility bus (once per process); 0 when it cannot be reached.
    int (*connect)();
    // Runs what the bus's connections have pending (libatspi's deferred events), on the calling thread.
    void (*dispatch)();
    // The desktop: its children are the apps on the bus. Null when it cannot be read.
    OrvanAccessible* (*desktop)();
    void (*release)(OrvanAccessible* node);
    int (*focused)(OrvanAccessible* node);
    // Hands the node's selected text to `sink` and returns 1 when it has a text with a selection; else 0.
    int (*selection)(OrvanAccessible* node, OrvanAccessibleTextSink sink, void* context);
    // 0 when the count cannot be read.
    int (*childCount)(OrvanAccessible* node);
    // Null when the child cannot be read.
    OrvanAccessible* (*child)(OrvanAccessible* node, int index);
    // The process the node belongs to; returns 0 when it cannot be read.
    int (*processId)(OrvanAccessible* node, std::int32_t* pid);
    // 1 when the node has the password-text role; else 0 (also when the role cannot be read).
    int (*passwordText)(OrvanAccessible* node);
    // The first focused node below `node`, found by the app in one question (its Collection interface); null
    // when the app offers no such question, has no focused node or does not answer.
    OrvanAccessible* (*focusedDescendant)(OrvanAccessible* node);
    // 1 when the node has the editable state; else 0 (also when the states cannot be read).
    int (*editable)(OrvanAccessible* node);
    // The caret's offset in the node's text, in characters; returns 0 when the node has no text or it cannot be
    // read.
    int (*caretOffset)(OrvanAccessible* node, int* offset);
    // Moves the node's caret to `offset`; 1 when the app accepted it.
    int (*setCaretOffset)(OrvanAccessible* node, int offset);
    // Gives the node the keyboard focus within its app (its Component interface); 1 when the app accepted it.
    int (*grabFocus)(OrvanAccessible* node);
};

const OrvanAccessibilityFunctions* orvanAccessibilityFunctions();
using OrvanAccessibilityFunctionsFunction = decltype(&orvanAccessibilityFunctions);
}

inline constexpr int kOrvanAccessibilityModuleVersion = 4;
// The name the module exports its entry point under.
inline constexpr const char* kOrvanAccessibilityFunctionsSymbol = "orvanAccessibilityFunctions";
