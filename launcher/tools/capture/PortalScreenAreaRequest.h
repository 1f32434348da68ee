#pragma once

// One interactive Screenshot request to the desktop portal; answers once (its status and file URI, or -1 when
// the portal cannot take it or leaves the bus first) and then deletes itself.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "launcher/tools/capture/ScreenArea.h"

namespace orvan {

class PortalScreenAreaRequest : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(ScreenshotAnswer)>;
    PortalScreenAreaRequest(QDBusConnection bus, Answer answer);
    ~PortalScreenAreaRequest() override;

private Q_SLOTS:
    void answered(uint response, const QVariantMap& results);

private:
    void finish(ScreenshotAnswer answer);

    QDBusConnection bus_;
    Answer answer_;
    QString request_;
};

}  // namespace orvan
