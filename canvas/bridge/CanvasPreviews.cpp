/*
 * Hands out addresses for HTML pages and answers requests for them. `create` stores a page under a
 * random id, `serve` finds it again by the id in the address, and `release` or `clear` ends it. A
 * reply carries the same policy and no-store headers whether the page was found or not.
 */
#include "canvas/bridge/CanvasPreviews.h"

#include "base/URL.h"
#include "base/UUID.h"

namespace orvan {

// Inline scripts and styles run, but the policy allows no connections, frames or forms. The
// sandbox omits allow-same-origin, so the page gets an opaque origin.
const std::string& CanvasPreviews::policy() {
    static const std::string text =
        "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; font-src "
        "data:; connect-src 'none'; frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; "
        "sandbox allow-scripts";
    return text;
}

std::string CanvasPreviews::create(std::string html) {
    std::size_t total = 0;
    for (const auto& [id, page] : pages_) total += page.size();
    // Checked before anything is stored, so a refusal leaves the store unchanged.
    if (html.size() > pageLimit || total + html.size() > storeLimit) throw Failure("PREVIEW_SIZE_LIMIT");
    std::string id = UUID::random().lowercase();
    pages_[id] = std::move(html);
    return std::string(prefix) + id;
}

void CanvasPreviews::release(std::string_view address) {
    if (!address.starts_with(prefix)) return;
    pages_.erase(std::string(address.substr(prefix.size())));
}

SchemeReply CanvasPreviews::serve(const std::optional<std::string>& url) const {
    SchemeReply reply;
    reply.url = url.value_or(std::string(prefix));
    // Stays 404 with an empty body unless the host is "localhost" and the id is known.
    reply.status = 404;
    if (const auto parsed = URL::parse(reply.url)) {
        std::string_view id = parsed->path();
        while (!id.empty() && id.front() == '/') id.remove_prefix(1);
        if (parsed->host() == "localhost") {
            if (auto found = pages_.find(std::string(id)); found != pages_.end()) {
                reply.status = 200;
                reply.body.assign(found->second.begin(), found->second.end());
            }
        }
    }
    reply.headers.add("Content-Type", "text/html; charset=utf-8");
    reply.headers.add("Cache-Control", "no-store");
    reply.headers.add("Content-Security-Policy", policy());
    reply.headers.add("Content-Length", std::to_string(reply.body.size()));
    return reply;
}

}  // namespace orvan
