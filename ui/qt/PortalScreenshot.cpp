#include "ui/qt/PortalScreenshot.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

#include "os/log/Log.h"

namespace orvan::ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

Logger& captureLog() {
    static Logger logger("ai.tallwick.orvan", "capture");
    return logger;
}

}  // namespace

PortalScreenshot::PortalScreenshot(QDBusConnection bus) : bus_(std::move(bus)) {}

PortalScreenshot::~PortalScreenshot() {
    if (!request_.isEmpty()) {
        bus_.disconnect(kService, request_, kRequest, QStringLiteral("Response"), this,
                        SLOT(answered(uint, QVariantMap)));
    }
}

void PortalScreenshot::take(Done done) {
    if (done_ || !bus_.isConnected()) {
        done(std::nullopt);
        return;
    }
    done_ = std::move(done);
    const QString token = QStringLiteral("orvan_area%1").arg(++tokens_);
    const QString sender = bus_.baseService().mid(1).replace('.', '_');
    request_ = QStringLiteral("%1/request/%2/%3").arg(kPath, sender, token);
    // Listen before asking, so that a quick answer is not missed.
    bus_.connect(kService, request_, kRequest, QStringLiteral("Response"), this, SLOT(answered(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), true},
                        {QStringLiteral("modal"), true}};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &PortalScreenshot::callFinished);
}

void PortalScreenshot::callFinished() {
    auto* watcher = qobject_cast<QDBusPendingCallWatcher*>(sender());
    if (watcher == nullptr) return;
    watcher->deleteLater();
    QDBusPendingReply<QDBusObjectPath> reply = *watcher;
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
    if (!uri.isLocalFile()) {
        finish(std::nullopt);
        return;
    }
    finish(std::filesystem::path(uri.toLocalFile().toStdString()));
}

void PortalScreenshot::finish(std::optional<std::filesystem::path> file) {
    if (!done_) return;
    bus_.disconnect(kService, request_, kRequest, QStringLiteral("Response"), this, SLOT(answered(uint, QVariantMap)));
    request_.clear();
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(file));
}

}  // namespace orvan::ui
