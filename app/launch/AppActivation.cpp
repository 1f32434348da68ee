/*
 * Turns two application-wide Qt happenings, becoming active and being asked to quit, into plain
 * callbacks tied to a context object.
 */
#include "app/launch/AppActivation.h"

#include <QEvent>
#include <QGuiApplication>

namespace orvan {

bool appIsActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void onAppActivated(QObject* context, std::function<void()> activated) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there is nothing to watch, and the callback is never called.
    if (app == nullptr) return;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, context,
                     [activated = std::move(activated)](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) activated();
                     });
}

namespace {

// Sees the application's quit request before the application handles it.
class QuitWatch final : public QObject {
public:
    // The context becomes the parent and deletes this object with itself, and Qt then drops the
    // filter.
    QuitWatch(QObject* context, std::function<void()> quitting) : QObject(context), quitting_(std::move(quitting)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) quitting_();
        // Lets every event through, the quit request included, so the application still handles
        // it.
        return false;
    }

private:
    std::function<void()> quitting_;
};

}  // namespace

void onAppQuitting(QObject* context, std::function<void()> quitting) {
    if (QCoreApplication::instance() == nullptr) return;
    QCoreApplication::instance()->installEventFilter(new QuitWatch(context, std::move(quitting)));
}

}  // namespace orvan
