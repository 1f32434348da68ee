/*
 * Turns a list of menu entries into Qt actions and submenus, calling itself for each nested list.
 * Shortcuts written as key texts are translated by keySequence, which other views can also call
 * directly. A refill destroys what the previous fill made, so pointers to old submenus or actions
 * must not be kept.
 */
#include "windows/views/MenuEntries.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QStringList>

namespace orvan {

void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries) {
    // clear() leaves the submenus it made earlier alive as children: they go first.
    for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
    menu.clear();
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::divider) {
            menu.addSeparator();
            continue;
        }
        const QString title = QString::fromStdString(entry.title);
        // A non-empty submenu decides the case before toggle, shortcut or action are looked at, so
        // those are ignored for such an entry.
        if (!entry.submenu.empty()) {
            QMenu* sub = menu.addMenu(title);
            sub->setObjectName(title);
            fillMenu(*sub, entry.submenu);
            continue;
        }
        QAction* action = menu.addAction(title);
        action->setObjectName(title);
        if (entry.kind == MenuEntry::Kind::toggle) {
            action->setCheckable(true);
            action->setChecked(entry.on);
        }
        if (entry.destructive) action->setProperty("destructive", true);
        if (!entry.shortcut.empty()) action->setShortcut(keySequence(entry.shortcut));
        // The lambda holds its own copy of the action, so the entries may be destroyed after the
        // fill.
        QObject::connect(action, &QAction::triggered, action, [run = entry.action] {
            if (run) run();
        });
    }
}

QKeySequence keySequence(std::string_view keyText) {
    const QStringList tokens = QString::fromUtf8(keyText.data(), static_cast<qsizetype>(keyText.size())).split('+');
    // "cmd+" splits into "cmd" and an empty last token, which names no key.
    if (tokens.isEmpty() || tokens.back().isEmpty()) return {};
    QStringList parts;
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        const QString t = tokens[i].toLower();
        if (t == "cmd") parts << "Ctrl";
        else if (t == "ctrl") parts << "Meta";
        else if (t == "alt" || t == "option") parts << "Alt";
        else if (t == "shift") parts << "Shift";
        else return {};
    }
    const QString key = tokens.back().toLower();
    if (key == "enter" || key == "return") parts << "Return";
    else if (key == "space") parts << "Space";
    else if (key == "tab") parts << "Tab";
    else if (key == "delete") parts << "Backspace";
    else parts << tokens.back().toUpper();
    // "alt+cmd+s" arrives here as "Alt+Ctrl+S". PortableText keeps the parsing independent of the
    // user's language.
    return QKeySequence::fromString(parts.join('+'), QKeySequence::PortableText);
}

}  // namespace orvan
