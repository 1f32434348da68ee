/*
 * Takes a picture of a screen area from the picker to the launcher. ScreenAreaCapture::begin hides
 * the panel and spawns run(), which awaits captureScreenArea: permission check, picker, then the
 * file work off the loop. The outcome leads to an alert, the markup window, direct delivery or
 * nothing. A shared busy flag spans the whole run and turns away a second begin() until the first
 * has ended.
 */
#include "launcher/tools/capture/ScreenArea.h"

#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <system_error>

#include "base/Files.h"
#include "base/URL.h"
#include "base/UUID.h"
#include "base/async/Continuation.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/CaptureSnapshot.h"
#include "launcher/panel/PanelController.h"
#include "os/log/Log.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

Logger& captureLog() {
    static Logger logger("ai.tallwick.orvan", "capture");
    return logger;
}

// The local path a file: URI names ("file:///p" or "file://localhost/p"), or none.
std::optional<fs::path> localPath(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size() || uri.substr(0, scheme.size()) != scheme) return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
    // Tested before decoding, so a file name may still hold these characters in encoded form, such
    // as %3F.
    if (!rest.starts_with('/') || rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    std::optional<std::string> decoded = percentDecode(rest);
    // A decoded zero byte would end the path early in C calls such as lstat.
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return fs::path(*decoded);
}

bool isPNG(const Bytes& data) {
    static constexpr unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The data must be longer than the eight signature bytes, so a bare signature does not pass.
    return data.size() > sizeof signature && std::memcmp(data.data(), signature, sizeof signature) == 0;
}

// Moves `from` to `to`: a rename, or a copy and removal across file systems. False when it did not happen.
bool moveFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return true;
    // A rename cannot cross file systems. That one error leads to the copy; another, such as a
    // missing source, ends the move.
    if (error != std::errc::cross_device_link) return false;
    if (!fs::copy_file(from, to, error) || error) return false;
    fs::remove(from, error);
    return true;
}

// The picture the picker left, moved into `folder`, or none.
std::optional<Bytes> takePicture(const ScreenshotAnswer& answer, const fs::path& folder) {
    const std::optional<fs::path> source = localPath(answer.uri);
    if (!source) {
        // An empty URI is the normal result of a cancelled picker and is not logged.
        if (!answer.uri.empty()) captureLog().info("screen area: the picker named no local file");
        return std::nullopt;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link is refused here even when it points to a
    // regular file.
    if (::lstat(source->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        captureLog().info("screen area: the picker's file is missing or not a regular file");
        return std::nullopt;
    }
    const fs::path file = folder / fs::path(std::string(screen_area::fileName));
    if (!moveFile(*source, file)) return std::nullopt;
    // A rename keeps the mode the picker gave the file, so it is narrowed to the owner here.
    setPermissions(file, 0600);
    std::optional<Bytes> data;
    try {
        data = readFileIfExists(file, screen_area::maximumBytes);
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable or too large
    }
    if (!data || !isPNG(*data)) return std::nullopt;
    return data;
}

}  // namespace

ScreenAreaOutcome collectScreenArea(const ScreenshotAnswer& answer, const fs::path& temporary) {
    using Kind = ScreenAreaOutcome::Kind;
    // A random name gives each capture a folder of its own, so the fixed file name inside it
    // cannot clash with another capture's.
    const fs::path folder = temporary / (std::string(screen_area::folderPrefix) + UUID::random().uppercase());
    try {
        createPrivateDirectory(folder, PrivateParents::yes);
    } catch (const std::exception& e) {
        captureLog().error("screen area: cannot make its folder");
        return {Kind::failed, {}};
    }
    std::optional<Bytes> picture = takePicture(answer, folder);
    std::error_code ignored;
    // The picture is in memory by now, so the folder goes whether or not one was found.
    fs::remove_all(folder, ignored);
    if (picture) return {Kind::captured, std::move(*picture)};
    // The status counts only when no picture was collected. 0 and 1 mean cancelled; 2 means
    // failed, and so does -1, which the unsigned cast turns into 4294967295.
    return {static_cast<std::uint32_t>(answer.status) < 2 ? Kind::cancelled : Kind::failed, {}};
}

Task<ScreenAreaOutcome> captureScreenArea(ScreenAreaSystem system) {
    // A system without a permission check counts as not permitted.
    if (!system.permitted || !system.permitted())
        co_return ScreenAreaOutcome{ScreenAreaOutcome::Kind::notPermitted, {}};
    ScreenshotAnswer answer;
    try {  // a catch of its own: the awaited continuation is not a task
        answer = co_await withContinuation<ScreenshotAnswer>([&](Continuation<ScreenshotAnswer> c) {
            system.run([c](ScreenshotAnswer a) mutable { c.resume(std::move(a)); });
        });
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // Status -1 with no URI makes collectScreenArea report a failure instead of a cancel.
        answer = {-1, {}};  // the picker dropped the request unanswered
    }
    // Moving and reading the file may take time, so it runs off the loop; the lambda owns its
    // copies of the answer and the folder.
    co_return co_await offload(
        [answer = std::move(answer), temporary = system.temporary] { return collectScreenArea(answer, temporary); });
}

// Works on its own copy of the context: the picture replaces the selected text, and fields not set
// here keep what the launcher captured.
CaptureSnapshot screenAreaContext(CaptureSnapshot context, Bytes png, TimePoint now) {
    context.image = ImagePayload{std::move(png), std::string(screen_area::mediaType)};
    context.selectedText.reset();
    context.screenArea = true;
    context.takenAt = now;
    context.pickup = CapturePickup{.fromSelection = false,
                                   .seenAt = now,
                                   .clipboardChange = std::nullopt,
                                   .excluded = false,
                                   .app = std::string(screen_area::appName),
                                   .appID = std::nullopt};
    return context;
}

void deliverScreenArea(AppState& state, PanelController& panel, Bytes png, TimePoint now) {
    panel.show();  // a fresh context when it was hidden
    // The snapshot is read after show(), so that the picture joins the context show() may just
    // have captured.
    state.useScreenArea(screenAreaContext(state.snapshot(), std::move(png), now));
}

ScreenAreaCapture::ScreenAreaCapture(RunLoop& loop, ScreenAreaSystem system, Host host)
    : system_(std::move(system)), host_(std::move(host)), tasks_(loop) {}

ScreenAreaCapture::~ScreenAreaCapture() = default;

void ScreenAreaCapture::begin(bool markup) {
    if (*busy_) return;
    // Asked before the busy mark is set, so a refused sign-in leaves the next begin() free to try.
    if (!host_.requireSignIn()) return;
    *busy_ = true;
    host_.hidePanel();
    // The task gets copies of the system and host and a share of the busy flag, so it uses no
    // member of this object while suspended.
    tasks_.spawn(run(busy_, system_, host_, markup));
}

Task<void> ScreenAreaCapture::run(std::shared_ptr<bool> busy, ScreenAreaSystem system, Host host, bool markup) {
    using Kind = ScreenAreaOutcome::Kind;
    ScreenAreaOutcome outcome;
    try {  // a catch of its own: a cancellation also clears the busy mark
        outcome = co_await captureScreenArea(std::move(system));
    } catch (const CancellationError&) {
        *busy = false;
        throw;
    } catch (const std::exception& e) {
        captureLog().error("screen area: the capture failed");
        outcome = {Kind::failed, {}};
    }
    switch (outcome.kind) {
        case Kind::failed:
            // The alert's callback clears the busy mark, so no new capture can begin until the
            // alert reports back. The co_return skips the clearing at the end.
            host.alert({std::string(screen_area::failureMessage), {}, std::string(screen_area::failureButton)},
                       [busy] { *busy = false; });
            co_return;
        case Kind::notPermitted:
            host.alert({std::string(screen_area::unavailableMessage), std::string(screen_area::unavailableText),
                        std::string(screen_area::failureButton)},
                       [busy] { *busy = false; });
            co_return;
        case Kind::captured:
            if (markup) {
                // The markup window gets the deliver function to call later. This run does not
                // wait for it: the busy mark is cleared at once, and another capture may begin
                // while the window is open.
                host.openMarkup(outcome.png, host.deliver);
            } else {
                host.deliver(std::move(outcome.png));
            }
            break;
        // A cancel shows no alert; it just clears the busy mark.
        case Kind::cancelled: break;
    }
    *busy = false;
}

}  // namespace orvan
