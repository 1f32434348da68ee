#pragma once

// The plain answers of CanvasFiles and CanvasPreviews as the web engine's scheme answers. Included only by the
// web views' own sources.

#include <string>

#include "canvas/bridge/SchemeReply.h"
#include "canvas/web/engine/WebEngineModule.h"

namespace orvan {

// Found only with status 200; an HTML body carries its content policy as a <meta> element.
web::SchemeAnswer schemeAnswerOf(SchemeReply reply);

// The HTML body with its content policy as a <meta> element at the start of its head (the request job of this
// Qt version sends no header fields of its own).
Bytes withPolicyElement(const Bytes& html, const std::string& policy);

}  // namespace orvan
