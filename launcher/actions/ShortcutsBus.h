#pragma once

// The Shortcuts actions on the session bus: the name "ai.tallwick.orvan", the object "/ai/tallwick/orvan",
// the interface "ai.tallwick.orvan.Shortcuts". One method per action, the quick-action queries as a(ss)
// (id, title), and each failure as a D-Bus error "ai.tallwick.orvan.Shortcuts.Error.<Case>" whose message is
// the failure's text. Only the person's own programs reach their session bus, so a quick action or a
// recording may be started from here (never from an app link, which any web page can open).
// Main thread only (Qt delivers the calls on it).

#include <memory>
#include <string>

class QDBusConnection;

namespace orvan {

class Executor;
class ShortcutsActions;

class ShortcutsBus {
public:
    static constexpr const char* kService = "ai.tallwick.orvan";
    static constexpr const char* kPath = "/ai/tallwick/orvan";
    static constexpr const char* kInterface = "ai.tallwick.orvan.Shortcuts";

    // Serves `actions` on `bus` (the app passes the session bus). `loop` runs the calls that wait.
    ShortcutsBus(ShortcutsActions& actions, const QDBusConnection& bus, Executor& loop);
    ~ShortcutsBus();
    ShortcutsBus(const ShortcutsBus&) = delete;
    ShortcutsBus& operator=(const ShortcutsBus&) = delete;

    // Registers the object and asks for the name; false (and a line in the log) when the bus refuses either.
    bool start();
    void stop();

    // The introspection data of the object.
    static std::string introspection();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan
