#pragma once

#include <QPointer>

#include <functional>

#include "os/accessibility/SpokenAnnouncer.h"

class QAccessibleEvent;
class QWidget;

namespace orvan::ui {

// Announcements through Qt's accessibility bridge (AT-SPI on Linux). A one-pixel, transparent region inside
// the host window reads as an alert; each announcement becomes its accessible name and is shown afresh, and
// the bridge is sent the name change, the show and an alert event. A screen reader such as Orca presents an
// alert when it appears: the user hears the text, without the keyboard focus moving.
class QtSpokenAnnouncer final : public SpokenAnnouncer {
public:
    // `send` hands an event to the accessibility bridge (QAccessible::updateAccessibility unless given). A null
    // host: nothing is announced until one is given.
    explicit QtSpokenAnnouncer(QWidget* host, std::function<void(QAccessibleEvent*)> send = {});
    ~QtSpokenAnnouncer() override;

    // Announces from `host` from now on (a view made again); the region in the earlier host goes.
    void setHost(QWidget* host);

    bool screenReaderRunning() const override;
    void announce(std::string_view text) override;

    // The region announcements are made from (objectName "spokenAnnouncement"); null once the host is gone.
    QWidget* region() const;

private:
    QPointer<QWidget> region_;
    std::function<void(QAccessibleEvent*)> send_;
};

}  // namespace orvan::ui
