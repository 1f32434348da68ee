#pragma once

// The canvas page's own files under "orvan-canvas://app/": read from one folder, named by a plain file name
// (no subfolders, no leading dot), each answered whole with its type and, for HTML, the page's content policy.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "canvas/bridge/SchemeReply.h"

namespace orvan {

class CanvasFiles {
public:
    static constexpr std::string_view scheme = "orvan-canvas";
    static constexpr std::string_view hostPage = "orvan-canvas://app/host.html";

    explicit CanvasFiles(std::filesystem::path root) : root_(std::move(root)) {}

    // The folder "canvas" below the resources folder, present only when it holds "orvan-canvas.js".
    static std::optional<std::filesystem::path> pageRoot(const std::optional<std::filesystem::path>& resources);
    // By the lower-cased extension; "application/octet-stream" for others.
    static std::string mimeType(std::string_view name);
    static const std::string& contentSecurityPolicy();

    // Answers a request for `url` (none: no address); every refusal is a 404 with an empty body.
    SchemeReply serve(const std::optional<std::string>& url) const;
    static SchemeReply fail(int status, const std::optional<std::string>& url);

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace orvan
