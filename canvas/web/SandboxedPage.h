#pragma once

// One untrusted HTML text (a web page a chat answer made) in a web view of its own with every network load
// blocked: the page is served from its own preview store, inside a frame sandboxed to scripts alone (an opaque
// origin: no storage, no dialogs, no windows, no way to the view's page), a request interceptor lets through
// only preview, data, blob and about addresses, navigation is allowed only to the page's own address (and its
// frame's) until it has loaded, link clicks do nothing, no window opens and script dialogs are answered
// silently. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"

class QWidget;

namespace orvan {

class CanvasPreviews;

class SandboxedPage {
public:
    class Failure : public Error {
    public:
        explicit Failure(std::string reason) : Error("sandboxed page: " + reason), reason(std::move(reason)) {}
        std::string reason;  // "too_large" or "invalid"
    };

    SandboxedPage();
    ~SandboxedPage();
    SandboxedPage(const SandboxedPage&) = delete;
    SandboxedPage& operator=(const SandboxedPage&) = delete;

    QWidget* widget() const;
    // Shows the text; "too_large" over 2,500,000 bytes, the store's "PREVIEW_SIZE_LIMIT" passes through.
    void load(std::string html);
    bool loaded() const;
    const std::optional<std::string>& address() const;
    CanvasPreviews& previews() const;
    // Told true when the page finished loading, false when loading failed.
    std::function<void(bool)> onLoad;

    // Stops the page, empties its store.
    void takeDown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A widget showing `html` in a sandboxed page of its own, which ends with it; a page that cannot be shown (over
// the size limit) says so.
QWidget* makeSandboxedView(std::string html, QWidget* parent);

}  // namespace orvan
