#include "canvas/web/SchemeHandlers.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "base/Text.h"

namespace orvan {

namespace {

// The text as a double-quoted attribute value: only a quote ends such a value and only "&" starts a reference.
std::string attributeText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Where the text's leading doctype ends (after its ">"), or 0 when it does not begin with one. A byte-order mark
// and white space may come before it, as the parser allows.
std::size_t afterLeadingDoctype(std::string_view html) {
    std::size_t at = 0;
    if (html.starts_with("\xEF\xBB\xBF")) at = 3;
    while (at < html.size() &&
           (html[at] == ' ' || html[at] == '\t' || html[at] == '\n' || html[at] == '\r' || html[at] == '\f'))
        ++at;
    if (!startsWithNoCase(html.substr(at), "<!doctype")) return 0;
    const std::size_t end = html.find('>', at);
    return end == std::string_view::npos ? 0 : end + 1;
}

// A policy's directives, in order: each one's name (lower case) and its whole text; empty ones left out.
struct Directive {
    std::string name;
    std::string_view text;
};
std::vector<Directive> directivesOf(std::string_view policy) {
    std::vector<Directive> directives;
    while (!policy.empty()) {
        const std::size_t end = policy.find(';');
        const std::string_view directive = text::trimAscii(policy.substr(0, end));
        policy = end == std::string_view::npos ? std::string_view() : policy.substr(end + 1);
        if (directive.empty()) continue;
        directives.push_back({text::asciiLowercased(directive.substr(0, directive.find_first_of(" \t"))), directive});
    }
    return directives;
}

std::string joined(const std::vector<std::string>& directives) {
    std::string out;
    for (const std::string& directive : directives) {
        if (!out.empty()) out += "; ";
        out += directive;
    }
    return out;
}

}  // namespace

std::string withPolicyElement(std::string_view html, std::string_view policy) {
    const std::string element =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + attributeText(policy) + "\">";
    const std::size_t at = afterLeadingDoctype(html);
    std::string text;
    text.reserve(html.size() + element.size());
    text.append(html.substr(0, at)).append(element).append(html.substr(at));
    return text;
}

SplitPolicy splitSandbox(std::string_view policy) {
    SplitPolicy split;
    std::vector<std::string> rest;
    for (const Directive& directive : directivesOf(policy)) {
        if (directive.name == "sandbox") split.sandbox = std::string(text::trimAscii(directive.text.substr(7)));
        else rest.emplace_back(directive.text);
    }
    split.rest = joined(rest);
    return split;
}

std::string frameFreePolicy(std::string_view policy) {
    // The fetch directives that fall back to default-src, frames' own left out.
    static constexpr std::string_view fetches[] = {"script-src",  "style-src",   "img-src",    "font-src",
                                                   "connect-src", "media-src",   "object-src", "manifest-src",
                                                   "worker-src",  "prefetch-src"};
    const std::vector<Directive> directives = directivesOf(policy);
    const auto named = [&](std::string_view name) {
        return std::any_of(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == name; });
    };
    std::vector<std::string> kept;
    for (const Directive& directive : directives) {
        if (directive.name == "default-src") {
            const std::string_view sources = text::trimAscii(directive.text.substr(directive.name.size()));
            for (std::string_view fetch : fetches)
                if (!named(fetch)) kept.push_back(std::string(fetch) + " " + std::string(sources));
        } else if (directive.name != "frame-src" && directive.name != "child-src") {
            kept.emplace_back(directive.text);
        }
    }
    return joined(kept);
}

std::string sandboxWrapper(std::string_view address, std::string_view policy, std::string_view sandbox) {
    // The frame's document, served at the same address to this wrapper alone, carries the whole policy itself,
    // and inherits the wrapper's too, which leaves frames out: the wrapper's policy decides where its frame may
    // be sent, and a navigation it refused would put the engine's error page in the page's place. Where the
    // frame goes is the page's host's to refuse, which cancels the navigation and leaves the page as it was. So
    // the page keeps its own address: its relative addresses resolve against it, and a reload of it is a
    // navigation the host sees.
    return withPolicyElement(
        "<!doctype html><meta charset=\"utf-8\"><style>html,body{margin:0;height:100%}"
        "iframe{display:block;border:0;width:100%;height:100%}</style><iframe sandbox=\"" +
            attributeText(sandbox) + "\" src=\"" + attributeText(address) + "\"></iframe>",
        frameFreePolicy(policy));
}

web::SchemeAnswer schemeAnswerOf(SchemeReply reply, std::string_view initiator) {
    if (reply.status != 200) return {};
    std::string type = reply.headers.value("Content-Type").value_or("application/octet-stream");
    std::string body(reply.body.begin(), reply.body.end());
    reply.body.clear();
    if (auto policy = reply.headers.value("Content-Security-Policy"); policy && type.starts_with("text/html")) {
        SplitPolicy split = splitSandbox(*policy);
        // A sandboxed answer is its wrapper, except to the wrapper's own frame: asked by the answer's own origin,
        // which no script ever runs in (every page it serves runs in a wrapper's sandboxed frame), or by an opaque
        // one, where whatever shows the wrapper sandboxed it too. Content of an opaque origin reaches no frame but
        // sandboxed ones, so the page itself never runs outside a sandbox.
        const std::string_view url = reply.url;
        const bool toItsWrapper = initiator == "null" || (!initiator.empty() && url.starts_with(initiator) &&
                                                          url.substr(initiator.size()).starts_with("/"));
        body = split.sandbox && !toItsWrapper ? sandboxWrapper(reply.url, split.rest, *split.sandbox)
                                              : withPolicyElement(body, split.rest);
    }
    return {.found = true, .contentType = std::move(type), .body = std::move(body)};
}

}  // namespace orvan
