#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/Error.h"

// The app's login item: whether the system starts the app when the user logs in. On this platform the login
// item is an XDG autostart entry (AutostartLoginItem); tests use SimulatedLoginItemService.
namespace orvan {

// What the system reports about the app's login item, in this order.
enum class LoginItemStatus {
    enabled,           // registered and active
    requiresApproval,  // registered, but turned off in the desktop's settings until the user allows it
    notRegistered,     // not registered
    notFound,          // the app itself cannot be found where the login item would start it
};

// "enabled", "requiresApproval", "notRegistered", "notFound".
std::string_view toString(LoginItemStatus status);
// The number logged for a status: notRegistered 0, enabled 1, requiresApproval 2, notFound 3.
long rawValue(LoginItemStatus status);

// A login item could not be registered or removed. what() is a full sentence fit to show after
// "Login item: "; it names files but never their contents.
class LoginItemError : public Error {
public:
    using Error::Error;
};

// The login item of the running app. Calls may touch the disk (callers on the main thread offload them when
// that matters) and are safe from any thread.
class LoginItemService {
public:
    virtual ~LoginItemService();

    virtual LoginItemStatus status() const = 0;
    // Registers the app as login item (enabled); throws LoginItemError.
    virtual void registerItem() = 0;
    // Removes the login item; a missing one is fine. Throws LoginItemError.
    virtual void unregisterItem() = 0;
};

// The argument the login item starts the app with: a start in the tray, with no window.
inline constexpr std::string_view loginStartArgument = "--at-login";

// The running program's login item: the autostart entry "ai.tallwick.orvan.desktop" in the user's autostart
// folder, starting the program at /proc/self/exe with loginStartArgument. Every call returns the same instance.
std::shared_ptr<LoginItemService> makeSystemLoginItemService();

}  // namespace orvan
