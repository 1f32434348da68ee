#pragma once

// Qt WebEngine scheme handlers over the plain answers of CanvasFiles and CanvasPreviews. Included only by the
// web views' own sources.

#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <memory>

#include "canvas/bridge/SchemeReply.h"

namespace orvan {

class SchemeAnswerer final : public QWebEngineUrlSchemeHandler {
public:
    using Serve = std::function<SchemeReply(const std::optional<std::string>& url)>;
    SchemeAnswerer(Serve serve, QObject* parent) : QWebEngineUrlSchemeHandler(parent), serve_(std::move(serve)) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    Serve serve_;
};

// The HTML body with its content policy as a <meta> element at the start of its head (the request job of this
// Qt version sends no header fields of its own).
Bytes withPolicyElement(const Bytes& html, const std::string& policy);

}  // namespace orvan
