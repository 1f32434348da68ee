#include "launcher/panel/views/ShortcutHelpView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "launcher/panel/items/LauncherChrome.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

using ui::q;

void addRows(QVBoxLayout* column, const std::vector<HelpRow>& rows, QWidget* parent) {
    auto* list = new QVBoxLayout();
    list->setSpacing(5);
    for (const HelpRow& row : rows) {
        auto* line = new QHBoxLayout();
        line->setSpacing(10);
        auto* cap = new ui::Kbd(q(row.key), false, parent);
        cap->setObjectName(q("key:" + row.key));
        line->addWidget(cap, 0, Qt::AlignVCenter);
        auto* text = new ui::TextView(q(row.description), ui::font(12.5), LauncherColors::inkSecondary, 2, parent);
        line->addWidget(text, 1, Qt::AlignVCenter);
        list->addLayout(line);
    }
    column->addLayout(list);
}

}  // namespace

ShortcutHelpView::ShortcutHelpView(const OrvanKeyMap& keys, QWidget* parent)
    : QWidget(parent), launcher_(launcherHelpRows(keys)), result_(resultHelpRows(keys)) {
    setObjectName(QStringLiteral("shortcutHelp"));
    // The two lists side by side, so that the help fits over the panel.
    setFixedWidth(kWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(20);
    auto* left = new QVBoxLayout();
    left->setSpacing(14);
    left->addWidget(
        new ui::TextView(q(PanelTexts::shortcuts), ui::font(14, QFont::DemiBold), LauncherColors::ink, 1, this));
    addRows(left, launcher_, this);
    left->addStretch(1);
    row->addLayout(left, 3);
    auto* right = new QVBoxLayout();
    right->setSpacing(14);
    right->addWidget(new ui::TextView(q(PanelTexts::resultHeading), ui::font(12, QFont::DemiBold),
                                      LauncherColors::inkSecondary, 1, this));
    addRows(right, result_, this);
    right->addStretch(1);
    row->addLayout(right, 2);
    const int height = row->totalHeightForWidth(kWidth);
    setFixedHeight(height > 0 ? height : sizeHint().height());
}

void ShortcutHelpView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ui::paintBox(painter, rect(),
                 {.fill = ui::color(PanelColors::paper, this),
                  .line = ui::color(LauncherColors::ruleStrong, this),
                  .radius = 10,
                  .inset = 0.5});
}

}  // namespace orvan
