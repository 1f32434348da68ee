/*
 * Builds one row per built-in kind and keeps the line edits in step with the model. An edit goes
 * to the model when editing finishes or when Save is clicked; the model's change notice then runs
 * render(), which writes the model's text back into every field. The modified flag of a field
 * marks typed text that the model has not received yet. Since render() clears that flag on all
 * fields, pending texts must be collected before the first one is handed over.
 */
#include "account/views/EstimatesEditorView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "account/views/EstimatesEditorModel.h"
#include "account/views/UsagePaneModel.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

using ui::q;

// Writes the colour as #AARRGGBB, so a translucent palette colour keeps its alpha in the style
// sheet.
QString css(const QColor& color) { return color.name(QColor::HexArgb); }

}  // namespace

EstimatesEditorView::EstimatesEditorView(EstimatesEditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("estimatesEditorView");
    setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(10);
    auto* title = new ui::TextView("Edit estimates", ui::font(15, QFont::DemiBold), OrvanColor::textPrimary, 1, this);
    title->setObjectName("estimatesTitle");
    stack->addWidget(title);
    stack->addWidget(
        new ui::TextView("Minutes each action saves you. The account uses them on every device, for every month.",
                         ui::font(12), OrvanColor::textSecondary, 0, this));

    for (const std::string& kind : UsagePaneModel::kinds()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(
            new ui::TextView(q(UsagePaneModel::kindLabel(kind)), ui::font(13), OrvanColor::textPrimary, 1, this), 1);
        auto* field = new QLineEdit(this);
        field->setObjectName(q("minutes-" + kind));
        field->setAccessibleName("Minutes");
        field->setFont(ui::font(13));
        field->setFixedSize(70, 22);
        // The signal also comes when a field merely loses the focus. Without the test, the rounded
        // text would replace the exact minutes: 20 s, shown as "0.33", would become 0.33 instead
        // of 20 / 60.
        QObject::connect(field, &QLineEdit::editingFinished, this, [this, field, kind] {
            if (field->isModified()) model_.setText(kind, field->text().toStdString());
        });
        row->addWidget(field);
        row->addWidget(new ui::TextView("min", ui::font(12), OrvanColor::textTertiary, 1, this));
        stack->addLayout(row);
        fields_[kind] = field;
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new ui::OrvanButton("Cancel", OrvanButtonStyle{.kind = OrvanButtonKind::quiet}, this);
    cancel->setObjectName("estimatesCancel");
    saveButton_ = new ui::OrvanButton("Save", OrvanButtonStyle{.kind = OrvanButtonKind::primary}, this);
    saveButton_->setObjectName("estimatesSave");
    // In a QDialog, Enter presses an auto-default button; with this off on both buttons, Enter in
    // a field just finishes the edit.
    saveButton_->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton_);
    stack->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { model_.cancel(); });
    QObject::connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });

    // Subscribed after the fields and the Save button exist, because render() uses them all.
    subscription_ = model_.changes().observe([this] { render(); });
    render();
    // Sized to its content: the width is fixed, the wrapped note decides the height.
    setFixedHeight(stack->totalHeightForWidth(kWidth));
}

// Gives null for a kind without a row.
QLineEdit* EstimatesEditorView::field(const std::string& kind) const {
    const auto it = fields_.find(kind);
    return it == fields_.end() ? nullptr : it->second;
}

void EstimatesEditorView::render() {
    for (const auto& [kind, field] : fields_) {
        const QString text = q(model_.text(kind));
        // Setting a text moves the cursor to the end and drops the undo history, so an unchanged
        // field is left alone. Its modified flag still needs clearing below, as only setText()
        // would have done that.
        if (field->text() != text) field->setText(text);
        field->setModified(false);
    }
    saveButton_->setEnabled(!model_.saving());
}

// A field that keeps the focus while Save is triggered has not sent editingFinished yet, so its
// text is picked up here by the modified flag.
void EstimatesEditorView::save() {
    // Read every typed field first: handing one to the model re-renders the others.
    std::vector<std::pair<std::string, std::string>> typed;
    for (const auto& [kind, field] : fields_) {
        if (field->isModified()) typed.emplace_back(kind, field->text().toStdString());
    }
    for (const auto& [kind, text] : typed) model_.setText(kind, text);
    model_.save();
}

void EstimatesEditorView::showEvent(QShowEvent* event) {
    // The fields take the palette's colours of the appearance the editor shows in.
    const Appearance appearance = ui::appearanceOf(this);
    const QString style =
        QString(
            "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 5px; padding: 0 4px; }"
            "QLineEdit:focus { border-color: %4; }")
            .arg(css(ui::color(OrvanColor::subtleFill, appearance)),
                 css(ui::color(OrvanColor::textPrimary, appearance)), css(ui::color(OrvanColor::rule, appearance)),
                 css(ui::color(OrvanColor::indigo, appearance)));
    for (const auto& entry : fields_) entry.second->setStyleSheet(style);
    QWidget::showEvent(event);
}

// The background colour is looked up at each paint, whereas the fields' style is set when the
// editor is shown.
void EstimatesEditorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

}  // namespace orvan
