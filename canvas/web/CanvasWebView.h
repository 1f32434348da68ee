#pragma once

// The canvas page in a web view of its own: an off-the-record profile whose only schemes are the page's files
// and its previews, the boot data and the bridge's shim set before any page script runs, main-frame navigation
// kept to the page's own files (https links go to the browser), no new windows and no script dialogs. Host
// calls wait until the page says "ready" (CanvasHostCalls). Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "canvas/bridge/CanvasBoot.h"
#include "canvas/bridge/CanvasBridge.h"
#include "canvas/bridge/CanvasHostCalls.h"

class QWidget;

namespace orvan {

// Chromium, inside the web engine, will not run its sandbox for root and then ends the whole process. For root,
// unless the web engine's own switches turn its sandbox off (QTWEBENGINE_DISABLE_SANDBOX, or "--no-sandbox" in
// QTWEBENGINE_CHROMIUM_FLAGS), this is the text shown in place of a web page; none where pages can open.
std::optional<std::string> webEngineRefusal();

class CanvasWebView {
public:
    // Starts loading "orvan-canvas://app/host.html" from `root` at once.
    CanvasWebView(std::filesystem::path root, CanvasBoot boot, std::weak_ptr<CanvasHostDelegate> delegate,
                  CanvasBridge::Services services);
    ~CanvasWebView();
    CanvasWebView(const CanvasWebView&) = delete;
    CanvasWebView& operator=(const CanvasWebView&) = delete;

    // The web view's widget; whoever shows it parents it, and hands it back (setParent(nullptr)) before it goes.
    QWidget* widget() const;

    void callHost(const std::string& function, const CanvasHostCalls::Arguments& arguments);
    // The same arguments for many pages are written once (CanvasHostCalls::write).
    void callHostWritten(const std::string& function, CanvasHostCalls::Written arguments);
    void deliverEvent(std::int64_t cursor, const std::string& kind, const std::string& data);
    void markReady();
    void showReader(const std::string& slug, const std::optional<std::string>& open);
    void setStill(bool still);
    bool ready() const;

    CanvasPreviews& previews() const;
    const std::shared_ptr<CanvasBridge>& bridge() const;
    // Reports of failed host calls.
    void setOnConsole(std::function<void(const std::string&)> onConsole);

    // The shim that gives the page `orvan` and `orvanEvents` over the web channel (public for the sandboxed
    // page's tests, which check that it is absent there).
    static std::string shimScript();
    static std::string consoleHookScript();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan
