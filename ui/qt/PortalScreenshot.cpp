/*
 * Asks the desktop portal for a screen capture and turns the outcome into one call of the caller's
 * function. take() listens for the request's Response signal and then sends the call. Either
 * answered() gets that signal or callFinished() sees the call itself fail, and both end in
 * finish(). A set done_ marks a running capture; finish() clears it, so a later outcome is ignored
 * and the next take() can start.
 */
#include "ui/qt/PortalScreenshot.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

#include "os/log/Log.h"
#include "ui/qt/DesktopPortal.h"

namespace orvan::ui {

namespace {

const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

Logger& captureLog() {
    static Logger logger("ai.tallwick.orvan", "capture");
    return logger;
}

}  // namespace

PortalScreenshot::PortalScreenshot(QDBusConnection bus) : bus_(std::move(bus)) {}

// A capture still running is dropped: its `done` is not called.
PortalScreenshot::~PortalScreenshot() {
    if (!request_.isEmpty()) {
        bus_.disconnect(portal::kService, request_, portal::kRequest, QStringLiteral("Response"), this,
                        SLOT(answered(uint, QVariantMap)));
    }
}

void PortalScreenshot::take(Done done) {
    // Without a bus connection, as with a capture already running, `done` is called before take()
    // returns.
    if (done_ || !bus_.isConnected()) {
        done(std::nullopt);
        return;
    }
    done_ = std::move(done);
    const QString token = QStringLiteral("orvan_area%1").arg(++tokens_);
    const QString sender = bus_.baseService().mid(1).replace('.', '_');
    // The portal answers on a path made of the caller's bus name and the token: ":1.7" and a first
    // capture give "/request/1_7/orvan_area1" below the portal's path.
    request_ = QStringLiteral("%1/request/%2/%3").arg(portal::kPath, sender, token);
    // Listen before asking, so that a quick answer is not missed.
    bus_.connect(portal::kService, request_, portal::kRequest, QStringLiteral("Response"), this,
                 SLOT(answered(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(portal::kService, portal::kPath, kScreenshotInterface,
                                                       QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), true},
                        {QStringLiteral("modal"), true}};
    // The watcher is a child of this object, so it goes with it if the reply has not come by then.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &PortalScreenshot::callFinished);
}

void PortalScreenshot::callFinished() {
    auto* watcher = qobject_cast<QDBusPendingCallWatcher*>(sender());
    if (watcher == nullptr) return;
    watcher->deleteLater();
    QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    // A good reply only means that the request was taken, so the capture goes on until the
    // Response signal.
    if (reply.isError()) {
        captureLog().info("no screen capture: the desktop portal did not take the request");
        finish(std::nullopt);
    }
}

void PortalScreenshot::answered(uint response, const QVariantMap& results) {
    if (response != 0) {
        finish(std::nullopt);  // cancelled or refused
        return;
    }
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    // A missing "uri" gives an empty URL, which is not a local file either and so answers none.
    if (!uri.isLocalFile()) {
        finish(std::nullopt);
        return;
    }
    finish(std::filesystem::path(uri.toLocalFile().toStdString()));
}

void PortalScreenshot::finish(std::optional<std::filesystem::path> file) {
    if (!done_) return;
    bus_.disconnect(portal::kService, request_, portal::kRequest, QStringLiteral("Response"), this,
                    SLOT(answered(uint, QVariantMap)));
    request_.clear();
    // The state is cleared before the call, so that `done` may start the next capture itself; with
    // done_ still set, take() would answer none. A moved-from std::function has no specified
    // content, hence the explicit nullptr.
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(file));
}

}  // namespace orvan::ui
