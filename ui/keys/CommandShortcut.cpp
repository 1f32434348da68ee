/*
 * Ties an action's shortcut to the key map through a child object that applies the keys once at
 * binding and again on each notification.
 */
#include "ui/keys/CommandShortcut.h"

#include <QAction>
#include <QKeySequence>

namespace orvan {

namespace {

// Holds the subscription for as long as the action exists.
class ShortcutBinding : public QObject {
public:
    ShortcutBinding(QAction& action, OrvanKeyMap& map, OrvanKeyMap::Command command)
        : QObject(&action), action_(action), map_(map), command_(command) {
        subscription_ = map_.changes().observe([this] { apply(); });
        apply();
    }

private:
    void apply() {
        auto keys = map_.keyboardShortcut(command_);
        // An empty sequence clears the keys the action had before.
        action_.setShortcut(
            keys ? QKeySequence::fromString(QString::fromStdString(keys->portableText()), QKeySequence::PortableText)
                 : QKeySequence());
    }

    QAction& action_;
    OrvanKeyMap& map_;
    OrvanKeyMap::Command command_;
    Observable::Subscription subscription_;
};

}  // namespace

void bindCommandShortcut(QAction& action, OrvanKeyMap& map, OrvanKeyMap::Command command) {
    // The action owns the binding as its QObject child. It is deleted after the QAction part is
    // gone, so its destructor must not use action_.
    new ShortcutBinding(action, map, command);
}

}  // namespace orvan
