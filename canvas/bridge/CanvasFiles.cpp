/*
 * Answers page requests by reducing an address to one plain file name in a fixed folder and
 * reading that file whole into a reply. The serve method parses the address, checks host and name,
 * reads the file and then sets the headers; each refusal on the way goes through the same empty
 * reply. File contents are not kept between requests, so a changed file is seen on the next one.
 */
#include "canvas/bridge/CanvasFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/URL.h"

namespace orvan {

namespace {

// Allows ASCII letters, digits, dot, underscore and hyphen. With no slash, backslash, colon or
// percent sign, a name cannot lead into another folder, but ".." would pass here, so the caller
// must also refuse a leading dot.
bool plainName(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

// Returns nothing for a missing file, a folder or a read error; an empty file is a valid result
// with no bytes.
std::optional<Bytes> readWhole(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::filesystem::path> CanvasFiles::pageRoot(const std::optional<std::filesystem::path>& resources) {
    if (!resources) return std::nullopt;
    std::filesystem::path root = *resources / "canvas";
    std::error_code error;
    // The error_code overload reports a missing file or folder as false instead of throwing.
    if (!std::filesystem::is_regular_file(root / "orvan-canvas.js", error)) return std::nullopt;
    return root;
}

std::string CanvasFiles::mimeType(std::string_view name) {
    const auto dot = name.rfind('.');
    // Takes what follows the last dot, so "a.b.JS" gives "JS" and is then looked up as "js". A
    // name without a dot gives an empty extension, which matches no row.
    std::string extension = dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<const char*, const char*> table[] = {
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"md", "text/markdown; charset=utf-8"},
        {"woff2", "font/woff2"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
    };
    for (const auto& [ext, type] : table)
        if (extension == ext) return type;
    return "application/octet-stream";
}

const std::string& CanvasFiles::contentSecurityPolicy() {
    // Built once, on the first call, and returned by reference from then on.
    static const std::string policy = [] {
        const char* directives[] = {"default-src 'none'",
                                    "script-src orvan-canvas:",
                                    "style-src orvan-canvas: 'unsafe-inline'",
                                    "img-src orvan-canvas: data: blob:",
                                    "font-src orvan-canvas: data:",
                                    "media-src blob:",
                                    "connect-src 'none'",
                                    "frame-src orvan-preview:",
                                    "object-src 'none'",
                                    "base-uri 'none'",
                                    "form-action 'none'"};
        std::string text;
        for (const char* d : directives) {
            if (!text.empty()) text += "; ";
            text += d;
        }
        return text;
    }();
    return policy;
}

SchemeReply CanvasFiles::fail(int status, const std::optional<std::string>& url) {
    SchemeReply reply;
    reply.status = status;
    reply.url = url.value_or("orvan-canvas://app/");
    reply.headers.add("Content-Length", "0");
    return reply;
}

SchemeReply CanvasFiles::serve(const std::optional<std::string>& url) const {
    if (!url) return fail(404, url);
    const auto parsed = URL::parse(*url);
    if (!parsed || parsed->host() != "app") return fail(404, url);
    std::string_view name = parsed->path();
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    // An address without a path means the host page. Leading slashes are already gone, so
    // "//host.html" arrives here as "host.html".
    std::string file = name.empty() ? std::string("host.html") : std::string(name);
    // The dot test refuses hidden files as well as "." and "..", which the name check alone would
    // accept.
    if (file.front() == '.' || !plainName(file)) return fail(404, url);
    auto body = readWhole(root_ / file);
    if (!body) return fail(404, url);
    SchemeReply reply;
    reply.status = 200;
    reply.url = *url;
    reply.headers.add("Content-Type", mimeType(file));
    reply.headers.add("Cache-Control", "no-cache");
    // The size must be taken before the bytes are moved into the reply below.
    reply.headers.add("Content-Length", std::to_string(body->size()));
    if (file.size() >= 5 && file.compare(file.size() - 5, 5, ".html") == 0)
        reply.headers.add("Content-Security-Policy", contentSecurityPolicy());
    reply.body = std::move(*body);
    return reply;
}

}  // namespace orvan
