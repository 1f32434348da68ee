/*
 * Builds the shared controls as plain Qt widgets that hold no state of the action being edited.
 * Select asks its callback for the choices at every press, and ChoiceRow hands a pressed id to its
 * callback; neither changes its own look on a pick. The owner shows the new state by calling
 * setLabel or setChosen afterwards. labelled and oneLineField wrap a control the caller made and
 * return the wrapper without a parent, for the caller to place.
 */
#include "launcher/actions/ActionsViewParts.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include "ui/design/FieldFrame.h"
#include "ui/design/MenuLook.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan::actions_view {

using ui::q;

QWidget* labelled(const QString& label, QWidget* control, const char* labelName) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* text = new ui::TextView(label, ui::font(12), OrvanColor::textSecondary, 1);
    if (labelName != nullptr) text->setObjectName(labelName);
    column->addWidget(text);
    column->addWidget(control);
    return box;
}

Select::Select(Choices choices, double minWidth, QWidget* parent)
    : OrvanButton(QString(), {.kind = OrvanButtonKind::secondary, .height = 28, .fontSize = 13}, parent),
      choices_(std::move(choices)) {
    setMinimumWidth(static_cast<int>(minWidth));
    connect(this, &QPushButton::clicked, this, [this] {
        auto* menu = new QMenu(this);
        // Qt deletes the menu once it closes; as a child of the button it would otherwise stay
        // until the button goes, one more for each press.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        ui::followAppearance(menu, this);
        for (const ActionEditorModel::Choice& choice : choices_()) {
            if (!choice.choose) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(q(choice.title));
            action->setCheckable(true);
            action->setChecked(choice.checked);
            // The callback is copied because the list from choices_() is gone once the loop ends,
            // while popup() returns at once and the pick comes later.
            connect(action, &QAction::triggered, this, [choose = choice.choose] { choose(); });
        }
        menu->popup(mapToGlobal(QPoint(0, height())));
    });
}

void Select::setLabel(const QString& label) {
    if (text() != label) setText(label);
}

ChoiceRow::ChoiceRow(std::vector<std::pair<std::string, std::string>> options,
                     std::function<void(const std::string&)> choose, double height, double fontSize, QWidget* parent)
    : QWidget(parent), height_(height), fontSize_(fontSize) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const auto& [id, title] : options) {
        auto* button =
            new ui::OrvanButton(q(title), {.kind = OrvanButtonKind::quiet, .height = height, .fontSize = fontSize});
        button->setObjectName(q("choice:" + id));
        connect(button, &QPushButton::clicked, this, [choose, id = id] { choose(id); });
        row->addWidget(button);
        buttons_.emplace_back(id, button);
    }
    row->addStretch();
}

// An id that is not in the row leaves every button quiet, which is also how the row starts.
void ChoiceRow::setChosen(const std::string& id) {
    for (auto& [key, button] : buttons_) {
        const OrvanButtonKind kind = key == id ? OrvanButtonKind::primary : OrvanButtonKind::quiet;
        button->setButtonStyle({.kind = kind, .height = height_, .fontSize = fontSize_});
    }
}

QWidget* oneLineField(QWidget* lineEdit, bool monospaced) {
    QFont font = ui::font(13);
    if (monospaced) {
        font.setFamily("monospace");
        // The hint lets Qt pick another fixed-width family where none is called monospace.
        font.setStyleHint(QFont::Monospace);
    }
    lineEdit->setFont(font);
    lineEdit->setStyleSheet("QLineEdit { border: none; background: transparent; }");
    auto* frame = new ui::FieldFrame(lineEdit, 10);
    frame->setFixedHeight(32);
    return frame;
}

}  // namespace orvan::actions_view
