#pragma once

// HTML pages held in memory and served under "orvan-preview://localhost/<id>" with a strict sandbox policy.
// One store per canvas web view and one per sandboxed page. Main thread only.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "canvas/bridge/SchemeReply.h"

namespace orvan {

class CanvasPreviews {
public:
    static constexpr std::string_view scheme = "orvan-preview";
    static constexpr std::string_view prefix = "orvan-preview://localhost/";
    static constexpr std::size_t pageLimit = 2'500'000;
    static constexpr std::size_t storeLimit = 64u * 1024 * 1024;

    class Failure : public Error {
    public:
        explicit Failure(std::string code) : Error("preview: " + code), code(std::move(code)) {}
        std::string code;
    };

    static const std::string& policy();

    // Stores the page under a new id and returns its address; "PREVIEW_SIZE_LIMIT" when the page, or the store
    // with it, would be too large.
    std::string create(std::string html);
    // Removes the page of an address that begins with the preview prefix; anything else does nothing.
    void release(std::string_view address);
    void clear() { pages_.clear(); }
    SchemeReply serve(const std::optional<std::string>& url) const;

    const std::map<std::string, std::string>& pages() const { return pages_; }

private:
    std::map<std::string, std::string> pages_;
};

}  // namespace orvan
