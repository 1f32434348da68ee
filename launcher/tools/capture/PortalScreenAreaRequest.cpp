/*
 * Sends one Screenshot call and waits for the portal's Response signal, which carries the result
 * separately from the call's own reply. The signal, an error reply and the portal's leaving the
 * bus all end in finish(), which passes on the first and drops the rest.
 */
#include "launcher/tools/capture/PortalScreenAreaRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <utility>

#include "ui/qt/DesktopPortal.h"

namespace orvan {

namespace {

const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

}  // namespace

PortalScreenAreaRequest::PortalScreenAreaRequest(QDBusConnection bus, Answer answer)
    : bus_(std::move(bus)), answer_(std::move(answer)) {
    static unsigned tokens = 0;
    // The counter gives each request of the process its own token, and so its own object path.
    const QString token = QStringLiteral("orvan_area%1").arg(++tokens);
    // The portal builds the request path from the caller's bus name without its colon and with
    // dots as underscores: ":1.42" and the first token give a path ending in
    // "request/1_42/orvan_area1".
    const QString sender = bus_.baseService().mid(1).replace('.', '_');
    request_ = QStringLiteral("%1/request/%2/%3").arg(ui::portal::kPath, sender, token);
    // The portal leaving the bus mid-request never answers: end the capture then.
    auto* watcher =
        new QDBusServiceWatcher(ui::portal::kService, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { finish({-1, {}}); });
    // Listen before asking, so that a quick answer is not missed.
    bus_.connect(ui::portal::kService, request_, ui::portal::kRequest, QStringLiteral("Response"), this,
                 SLOT(answered(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(ui::portal::kService, ui::portal::kPath, kScreenshotInterface,
                                                       QStringLiteral("Screenshot"));
    // The handle token must be the one used in request_, or the response would come from a path
    // nobody listens to.
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), true},
                        {QStringLiteral("modal"), true}};
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        // A successful reply just names the request object, so nothing ends here; the picture
        // arrives with the Response signal.
        if (reply.isError()) finish({-1, {}});
    });
}

PortalScreenAreaRequest::~PortalScreenAreaRequest() {
    bus_.disconnect(ui::portal::kService, request_, ui::portal::kRequest, QStringLiteral("Response"), this,
                    SLOT(answered(uint, QVariantMap)));
}

void PortalScreenAreaRequest::answered(uint response, const QVariantMap& results) {
    ScreenshotAnswer answer;
    answer.status = static_cast<std::int32_t>(response);
    // Without a "uri" entry this becomes an empty string, which the collecting step takes as no
    // picture.
    answer.uri = results.value(QStringLiteral("uri")).toString().toStdString();
    finish(std::move(answer));
}

void PortalScreenAreaRequest::finish(ScreenshotAnswer answer) {
    // An empty answer_ marks the request as finished, so a late second ending stops here.
    if (!answer_) return;
    Answer done = std::move(answer_);
    answer_ = nullptr;
    // Deletion waits for the event loop, because this runs inside a signal handler of the object
    // or of one of its children.
    deleteLater();
    done(std::move(answer));
}

}  // namespace orvan
