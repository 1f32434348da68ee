#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <optional>

namespace orvan::ui {

// An interactive screen-area capture through the desktop portal (org.freedesktop.portal.Screenshot): the
// desktop lets the person pick an area and hands back the picture's file. One capture at a time; its answer
// arrives on the main thread. No portal, a refusal or a cancel all answer none.
class PortalScreenshot : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<std::filesystem::path>)>;

    explicit PortalScreenshot(QDBusConnection bus);
    ~PortalScreenshot() override;

    // Starts a capture; `done` gets the file the portal made (a local path), or none. A capture asked for while
    // another runs is answered none at once.
    void take(Done done);

private Q_SLOTS:
    void answered(uint response, const QVariantMap& results);
    void callFinished();

private:
    void finish(std::optional<std::filesystem::path> file);

    QDBusConnection bus_;
    Done done_;
    QString request_;
    unsigned tokens_ = 0;
};

}  // namespace orvan::ui
