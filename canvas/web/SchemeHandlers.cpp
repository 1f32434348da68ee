#include "canvas/web/SchemeHandlers.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <cctype>

#include "canvas/bridge/CanvasFiles.h"
#include "canvas/bridge/CanvasPreviews.h"
#include "canvas/web/CanvasSchemes.h"

namespace orvan {

void registerCanvasSchemes() {
    static bool done = false;
    if (done) return;
    done = true;
    for (std::string_view name : {CanvasFiles::scheme, CanvasPreviews::scheme}) {
        QWebEngineUrlScheme scheme(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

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

void SchemeAnswerer::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const std::optional<std::string> address =
        url.isEmpty() ? std::nullopt : std::optional<std::string>(url.toString(QUrl::FullyEncoded).toStdString());
    SchemeReply reply = serve_(address);
    if (reply.status != 200) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const std::string type = reply.headers.value("Content-Type").value_or("application/octet-stream");
    Bytes body = std::move(reply.body);
    if (auto policy = reply.headers.value("Content-Security-Policy"); policy && type.starts_with("text/html"))
        body = withPolicyElement(body, *policy);
    auto* buffer = new QBuffer(job);
    buffer->setData(reinterpret_cast<const char*>(body.data()), static_cast<qsizetype>(body.size()));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(type), buffer);
}

}  // namespace orvan
