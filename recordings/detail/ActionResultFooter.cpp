/*
 * Builds the row once in the constructor and afterwards changes only what it shows. Every copy and
 * share handler reads text_ when it fires, so a set() call reaches the buttons, the menu and the
 * Ctrl+C shortcut without wiring them again. The share and plainText callbacks decide at
 * construction whether their menu items exist, while runAgain and insert are checked at each
 * press. The copy callback has no such check, so the caller must supply one.
 */
#include "recordings/detail/ActionResultFooter.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>

#include <utility>

#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/DetailWidgets.h"
#include "ui/design/ViewKit.h"
#include "ui/design/KeycapView.h"
#include "ui/design/MenuLook.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Strings.h"
#include "ui/keys/CommandShortcut.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {

using namespace detailwidgets;
using namespace ui::kit;
using ui::q;

ActionResultFooter::ActionResultFooter(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName("resultFooter");
    auto* r = hrow(8, this);
    // The empty handler leaves a press to the menu that is set on this button below.
    share_ = button(DetailTexts::shareResult, OrvanButtonKind::quiet, 28, 12, {});
    share_->setObjectName("footerShare");
    auto* menu = new QMenu(share_);
    ui::followAppearance(menu, this);
    // A callback that is missing now leaves its item out for the footer's whole life. The share
    // button itself goes along as the anchor.
    if (actions_.share) menu->addAction(DetailTexts::shareResultItem, this, [this] { actions_.share(text_, share_); });
    menu->addAction(DetailTexts::copyAsMarkdown, this, [this] { actions_.copy(text_); });
    if (actions_.plainText)
        menu->addAction(DetailTexts::copyAsPlainText, this, [this] { actions_.copy(actions_.plainText(text_)); });
    share_->setMenu(menu);
    r->addWidget(share_);
    auto* copy = button(DetailTexts::copy, OrvanButtonKind::quiet, 28, 12, [this] { actions_.copy(text_); });
    copy->setObjectName("footerCopy");
    // Ctrl+C copies the result from anywhere in the window, unless the focused field or text copies its own
    // selection (they take the key first).
    auto* copyKey = new QShortcut(QKeySequence::Copy, this, [this] { actions_.copy(text_); });
    copyKey->setContext(Qt::WindowShortcut);
    r->addWidget(copy);
    runAgain_ = button(DetailTexts::runAgain, OrvanButtonKind::quiet, 28, 12, [this] {
        if (actions_.runAgain) actions_.runAgain();
    });
    runAgain_->setObjectName("footerRunAgain");
    r->addWidget(runAgain_);
    r->addStretch(1);
    insert_ = button(
        {}, OrvanButtonKind::quiet, 28, 12,
        [this] {
            if (actions_.insert) actions_.insert();
        },
        true);
    insert_->setObjectName("footerInsert");
    r->addWidget(insert_);
    OrvanKeyMap& keys = OrvanKeyMap::shared();
    auto* chip = new ui::KeycapView(q(OrvanKeyMap::displayText(keys.shortcut(OrvanKeyMap::Command::insert))), false);
    r->addSpacing(-2);
    r->addWidget(chip);
    // The insert key works wherever the focus is in the window while the footer shows, as the chat's answers'
    // insert key does.
    auto* insertKey = new QAction(this);
    insertKey->setShortcutContext(Qt::WindowShortcut);
    bindCommandShortcut(*insertKey, keys, OrvanKeyMap::Command::insert);
    connect(insertKey, &QAction::triggered, this, [this] {
        if (actions_.insert) actions_.insert();
    });
    // A QAction's shortcut works only once the action belongs to a widget, so without this line
    // the insert key would do nothing.
    addAction(insertKey);
}

void ActionResultFooter::set(std::string text, std::string insertLabel, bool runAgainEnabled) {
    text_ = std::move(text);
    // Relabels only on a real change, so a new text under the same label causes no new layout.
    if (insert_->text() != q(insertLabel)) {
        insert_->setText(q(insertLabel));
        insert_->updateGeometry();
    }
    runAgain_->setEnabled(runAgainEnabled);
}

}  // namespace orvan
