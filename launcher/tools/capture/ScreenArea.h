#pragma once

// Capturing a screen area: the desktop's own picker (the portal's interactive Screenshot) lets the person drag
// out an area, and the picture goes to the launcher as its context, or into the markup window first. One
// operation at a time; main thread only, apart from the file work.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "base/Time.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"

namespace orvan {

class AppState;
class PanelController;
class RunLoop;
struct CaptureSnapshot;

// What the desktop's picker answered: its status (0 picked, 1 cancelled by the person, 2 failed otherwise, -1
// when the picker left the bus before answering) and the picture's file as a URI (empty when none).
struct ScreenshotAnswer {
    std::int32_t status = -1;
    std::string uri;
};

// The desktop services one capture needs, so that a capture can run against others.
struct ScreenAreaSystem {
    // Whether the desktop's picker is there to answer now.
    std::function<bool()> permitted;
    // Asks for one area; the answer comes once, on the caller's thread. Dropping the answer function unanswered
    // counts as a failure.
    std::function<void(std::function<void(ScreenshotAnswer)>)> run;
    // Where the capture's private folder is made (the runtime folder).
    std::filesystem::path temporary;
};

struct ScreenAreaOutcome {
    enum class Kind { captured, cancelled, failed, notPermitted };
    Kind kind = Kind::failed;
    Bytes png;  // for `captured`
};

namespace screen_area {
inline constexpr std::string_view folderPrefix = "orvan-area-";
inline constexpr std::string_view fileName = "Screen area.png";
inline constexpr std::string_view appName = "Screen area";
inline constexpr std::string_view mediaType = "image/png";
inline constexpr std::string_view failureMessage = "Orvan couldn’t capture that area. Try again.";
inline constexpr std::string_view failureButton = "OK";
inline constexpr std::string_view unavailableMessage = "Screen capture isn’t available";
inline constexpr std::string_view unavailableText =
    "Orvan takes an area through the desktop’s screenshot portal (xdg-desktop-portal), which isn’t answering. "
    "Start it or install it for your desktop, then press the key again.";
// The largest picture taken in.
inline constexpr std::size_t maximumBytes = 256u << 20;
}  // namespace screen_area

// Blocking: moves the picker's file into a new private folder (0700) "orvan-area-<UUID>" inside `temporary`
// as "Screen area.png", reads it, and removes the folder again. Only a local file: URI naming a regular file
// (not a symbolic link) is taken, and only a non-empty PNG counts as a picture; without one the outcome is
// `cancelled` for a status of 0 or 1 and `failed` for any other.
ScreenAreaOutcome collectScreenArea(const ScreenshotAnswer& answer, const std::filesystem::path& temporary);

// One capture: asks the picker, then collects its file off the loop.
Task<ScreenAreaOutcome> captureScreenArea(ScreenAreaSystem system);

// The launcher's context once an area is delivered: the picture (PNG) in place of any text or image, picked up
// from "Screen area" now; the app and focus it was opened over stay.
CaptureSnapshot screenAreaContext(CaptureSnapshot context, Bytes png, TimePoint now);
// Shows the launcher with the area as its context, its first row selected, its view started afresh.
void deliverScreenArea(AppState& state, PanelController& panel, Bytes png, TimePoint now);

// The operations as the app runs them.
class ScreenAreaCapture {
public:
    struct Alert {
        std::string message;
        std::string informative;
        std::string button;
    };
    struct Host {
        // True when signed in; otherwise it puts the launcher in its sign-in-needed mode and answers false.
        std::function<bool()> requireSignIn;
        std::function<void()> hidePanel;
        // Makes the PNG the launcher's context and shows the launcher.
        std::function<void(Bytes)> deliver;
        // Opens the markup window on the PNG; its finished picture goes to the function given.
        std::function<void(const Bytes&, std::function<void(Bytes)>)> openMarkup;
        // Shows an alert with Orvan in front; the function given runs when it is dismissed.
        std::function<void(Alert, std::function<void()>)> alert;
    };

    ScreenAreaCapture(RunLoop& loop, ScreenAreaSystem system, Host host);
    ~ScreenAreaCapture();

    // Starts one operation unless one runs or the account is signed out.
    void begin(bool markup);
    // An operation is between its start and its end (its alert included; not the markup window).
    bool busy() const { return *busy_; }

private:
    static Task<void> run(std::shared_ptr<bool> busy, ScreenAreaSystem system, Host host, bool markup);

    ScreenAreaSystem system_;
    Host host_;
    std::shared_ptr<bool> busy_ = std::make_shared<bool>(false);
    TaskScope tasks_;  // last: cancelled first
};

}  // namespace orvan
