#pragma once

// The plain answers of CanvasFiles and CanvasPreviews as the web engine's scheme answers. The request job of
// this Qt version sends no header fields of its own, so an HTML answer's content policy travels in the page:
// as a <meta> element at the very start of the text, where no comment, element or text of the page can enclose
// it, and, since a policy given that way ignores its "sandbox" directive, a sandboxed answer is a fixed wrapper
// page whose only content is a frame with that sandbox, which loads the page from the same address. Included only by
// the web views' own sources.

#include <optional>
#include <string>
#include <string_view>

#include "canvas/bridge/SchemeReply.h"
#include "canvas/web/engine/WebEngineModule.h"

namespace orvan {

// Found only with status 200; an HTML body carries its content policy as above. `initiator` is the origin of the
// content that asked (empty when the app did): the wrapper's own frame, asking at the answer's own origin, gets
// the page itself.
web::SchemeAnswer schemeAnswerOf(SchemeReply reply, std::string_view initiator = {});

// The HTML text with the policy as a <meta> element before everything but a leading doctype (which ends at its
// first ">", so nothing of the page can hold the element; the doctype keeps the page in standards mode).
std::string withPolicyElement(std::string_view html, std::string_view policy);

// The policy without its "sandbox" directive, and that directive's tokens (none when it has none; an empty text
// for a bare "sandbox", the strictest).
struct SplitPolicy {
    std::string rest;
    std::optional<std::string> sandbox;
};
SplitPolicy splitSandbox(std::string_view policy);

// The policy (without sandbox) with nothing on frames: no frame-src or child-src, and default-src spelled out as
// each of the other fetch directives it stands for where the policy names none of its own.
std::string frameFreePolicy(std::string_view policy);

// The fixed page that shows the page at `address` in a frame sandboxed with `sandbox`, loaded from that same
// address (the page under `policy`, without sandbox), the wrapper under its frame-free form, so that where the
// frame is sent is the host's to refuse.
std::string sandboxWrapper(std::string_view address, std::string_view policy, std::string_view sandbox);

}  // namespace orvan
