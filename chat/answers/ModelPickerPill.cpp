#include "chat/answers/ModelPickerPill.h"

#include "chat/answers/BoundPopover.h"
#include "chat/answers/ThreadColor.h"
#include "ui/design/Indicators.h"
#include "ui/design/Popover.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

ModelPickerPill::ModelPickerPill(ModelPickerChoice choice, bool compact, ModelPickerActions actions,
                                 const QString& shortcut, QWidget* parent)
    : RowButton({}, parent), choice_(std::move(choice)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("modelPicker"));
    setAccessibleName(QStringLiteral("Model"));
    setFixedHeight(28);
    const int padding = compact ? 6 : 8;
    row()->setContentsMargins(padding, 0, padding, 0);
    row()->setSpacing(4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // its whole label, never squeezed
    label_ = add(new ui::TextView({}, ui::font(13, QFont::Medium), ThreadColor::icon, 1, this), 1);
    label_->setObjectName(QStringLiteral("modelPickerLabel"));
    chevron_ = add(
        new ui::SymbolView(QStringLiteral("chevron.down"), 8, ThreadColor::textSecondary, ui::symbolBoxSize(8), this));
    setHoverFill(ThreadColor::hoverFill);
    setHoverChanged([this](bool) { updateLook(); });
    popover_ = std::make_unique<BoundPopover>(
        this, [this] { return makePanel(); },
        [this](bool open) {  // the pill or its popover opened or closed the picker
            updateLook();
            if (openChanged_) openChanged_(open);
        });
    setAction([this] { popover_->request(!popover_->shown()); });
    setShortcut(shortcut);
    updateLook();
}

ModelPickerPill::~ModelPickerPill() {
    // Going away tells the owner nothing.
    openChanged_ = nullptr;
    popover_.reset();
}

bool ModelPickerPill::isOpen() const { return popover_->shown(); }

QString ModelPickerPill::labelText() const { return label_->text(); }

void ModelPickerPill::setShortcut(const QString& shortcut) {
    setToolTip(ui::q(ModelPickerLayout::pillHelp(shortcut.toStdString())));
}

void ModelPickerPill::setChoice(ModelPickerChoice choice) {
    if (choice == choice_) return;
    choice_ = std::move(choice);
    updateLook();
    if (ModelPickerPanel* panel = this->panel()) panel->setChoice(choice_);
}

void ModelPickerPill::updateLook() {
    const QString text = ui::q(ModelPickerLayout::pillLabel(choice_));
    label_->setText(text);
    setAccessibleDescription(text);
    setHighlighted(isOpen());
    if (ui::Popover* popover = popover_->popover()) popover->setObjectName(QStringLiteral("modelPickerPopover"));
    label_->setColor(isHovered() || isOpen() ? ThreadColor::text : ThreadColor::icon);
    updateGeometry();
}

void ModelPickerPill::setOpen(bool open) {
    popover_->set(open);
    updateLook();
}

QWidget* ModelPickerPill::makePanel() {
    ModelPickerActions wrapped;
    wrapped.choose = [this](std::optional<std::string> id) {
        if (actions_.choose) actions_.choose(std::move(id));
        popover_->request(false);
    };
    wrapped.chooseEffort = [this](std::optional<std::string> effort) {
        if (actions_.chooseEffort) actions_.chooseEffort(std::move(effort));
    };
    wrapped.add = [this](const ModelPicker::Entry& entry) {
        if (actions_.add) actions_.add(entry);
    };
    wrapped.manage = [this] {
        popover_->request(false);
        if (actions_.manage) actions_.manage();
    };
    auto* panel = new ModelPickerPanel(choice_, std::move(wrapped));
    panel_ = panel;
    return panel;
}

}  // namespace orvan
