#include "canvas/web/SchemeHandlers.h"

#include <algorithm>
#include <cctype>

namespace orvan {

Bytes withPolicyElement(const Bytes& html, const std::string& policy) {
    std::string text(html.begin(), html.end());
    std::string escaped;
    for (char c : policy) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
    const std::string element = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped + "\">";
    std::string lowered = text;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto head = lowered.find("<head>");
    if (head != std::string::npos) text.insert(head + 6, element);
    else text.insert(0, element);
    return Bytes(text.begin(), text.end());
}

web::SchemeAnswer schemeAnswerOf(SchemeReply reply) {
    if (reply.status != 200) return {};
    std::string type = reply.headers.value("Content-Type").value_or("application/octet-stream");
    Bytes body = std::move(reply.body);
    if (auto policy = reply.headers.value("Content-Security-Policy"); policy && type.starts_with("text/html"))
        body = withPolicyElement(body, *policy);
    return {.found = true, .contentType = std::move(type), .body = std::string(body.begin(), body.end())};
}

}  // namespace orvan
