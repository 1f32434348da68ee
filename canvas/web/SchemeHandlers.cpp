#include "base/Text.h"
#include "canvas/web/SchemeHandlers.h"

#include <cctype>
#include <optional>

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
    while (!policy.empty()) {
        const std::size_t end = policy.find(';');
        const std::string_view directive = text::trimAscii(policy.substr(0, end));
        policy = end == std::string_view::npos ? std::string_view() : policy.substr(end + 1);
        if (directive.empty()) continue;
        const std::string_view name = directive.substr(0, directive.find_first_of(" \t"));
        if (startsWithNoCase(name, "sandbox") && name.size() == 7) {
            split.sandbox = std::string(text::trimAscii(directive.substr(name.size())));
            continue;
        }
        if (!split.rest.empty()) split.rest += "; ";
        split.rest += directive;
    }
    return split;
}

std::string sandboxWrapper(std::string_view html, std::string_view policy, std::string_view sandbox) {
    // The frame's document inherits the wrapper's policy and carries it itself too.
    return withPolicyElement(
        "<!doctype html><meta charset=\"utf-8\"><style>html,body{margin:0;height:100%}"
        "iframe{display:block;border:0;width:100%;height:100%}</style><iframe sandbox=\"" +
            attributeText(sandbox) + "\" srcdoc=\"" + attributeText(withPolicyElement(html, policy)) + "\"></iframe>",
        policy);
}

web::SchemeAnswer schemeAnswerOf(SchemeReply reply) {
    if (reply.status != 200) return {};
    std::string type = reply.headers.value("Content-Type").value_or("application/octet-stream");
    std::string body(reply.body.begin(), reply.body.end());
    reply.body.clear();
    if (auto policy = reply.headers.value("Content-Security-Policy"); policy && type.starts_with("text/html")) {
        SplitPolicy split = splitSandbox(*policy);
        body = split.sandbox ? sandboxWrapper(body, split.rest, *split.sandbox) : withPolicyElement(body, split.rest);
    }
    return {.found = true, .contentType = std::move(type), .body = std::move(body)};
}

}  // namespace orvan
