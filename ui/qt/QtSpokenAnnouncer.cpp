/*
 * Speaks text by renaming a tiny widget inside the host window, showing it again and sending an
 * alert event for it. The widget carries a marker property, which the accessibility factory looks
 * for to give it the alert role. The region is owned by its host as a child and watched through a
 * QPointer, so announce falls silent once the host is destroyed.
 */
#include "ui/qt/QtSpokenAnnouncer.h"
#include "ui/qt/KnownObjects.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace orvan::ui {
namespace {

constexpr const char* regionProperty = "orvanAnnouncementRegion";

class AnnouncementAccessible final : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

// Returning null for an unmarked object leaves it to Qt's other accessibility factories.
ORVAN_ANY_OBJECT QAccessibleInterface* announcementFactory(const QString&, QObject* object) {
    QWidget* widget = ui::anyWidget(object);
    if (widget == nullptr || !widget->property(regionProperty).toBool()) return nullptr;
    return new AnnouncementAccessible(widget);
}

}  // namespace

QtSpokenAnnouncer::QtSpokenAnnouncer(QWidget* host, std::function<void(QAccessibleEvent*)> send)
    : send_(send ? std::move(send) : std::function<void(QAccessibleEvent*)>(&QAccessible::updateAccessibility)) {
    // The factory list is global to the process, so the static makes several announcers install it
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(announcementFactory);
        return true;
    }();
    (void)installed;
    setHost(host);
}

void QtSpokenAnnouncer::setHost(QWidget* host) {
    // If the old host has already destroyed the region, the QPointer is null and this delete does
    // nothing.
    delete region_.data();
    region_ = nullptr;
    if (host == nullptr) return;
    auto* region = new QWidget(host);
    region->setObjectName("spokenAnnouncement");
    region->setProperty(regionProperty, true);
    region->setAttribute(Qt::WA_TransparentForMouseEvents);
    region->setFocusPolicy(Qt::NoFocus);
    region->setGeometry(0, 0, 1, 1);
    region->lower();
    region_ = region;
}

QtSpokenAnnouncer::~QtSpokenAnnouncer() { delete region_.data(); }

QWidget* QtSpokenAnnouncer::region() const { return region_; }

bool QtSpokenAnnouncer::screenReaderRunning() const { return QAccessible::isActive(); }

void QtSpokenAnnouncer::announce(std::string_view text) {
    if (text.empty() || region_ == nullptr) return;
    // Hiding first makes repeated text appear anew, and the name is set before show() so that the
    // region appears with the new text.
    region_->hide();
    region_->setAccessibleName(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    region_->show();
    // The event lives on the stack, so send_ must finish with it before returning.
    QAccessibleEvent alert(region_.data(), QAccessible::Alert);
    send_(&alert);
}

}  // namespace orvan::ui
