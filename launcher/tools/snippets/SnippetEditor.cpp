/*
 * Builds and runs the window in which one snippet is edited. Handlers on the keyword, text and
 * switch write each change into `copy_` and call `refresh()`, which sets the message and the Save
 * button from the service's current list. Save and Return go through `save()`, which hands the
 * copy to the service. Save, Delete, Cancel, Escape and a window close all end in `finish()`,
 * which hides the window and then tells the owner.
 */
#include "launcher/tools/snippets/SnippetEditor.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "launcher/tools/snippets/SnippetService.h"
#include "launcher/tools/snippets/SwitcherSnippetsRules.h"
#include "ui/design/FieldFrame.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextArea.h"
#include "ui/design/TextField.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/HostWindow.h"

namespace orvan {

using ui::q;
namespace rules = switcher_settings;

// The widget has no Qt parent, so `over` does not own it and serves only to place it. `service` is
// kept by reference and must outlive the sheet.
SnippetEditor::SnippetEditor(SnippetService& service, TextSnippet snippet, std::function<void()> done,
                             QWidget* over)
    : QWidget(nullptr, ui::floatingDialogFlags()),
      service_(service),
      copy_(std::move(snippet)),
      done_(std::move(done)) {
    setObjectName("snippetEditor");
    // Decided once, before any edit: it picks the title and whether there is a Delete button, and
    // later typing does not change either.
    const bool existing = rules::isExisting(service_.snippets(), copy_);
    setWindowTitle(existing ? "Edit snippet" : "New snippet");
    setFixedWidth(460);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(10);
    stack->addWidget(new ui::TextView(existing ? "Edit snippet" : "New snippet", ui::font(15, QFont::DemiBold),
                                      OrvanColor::textPrimary, 1));
    keyword_ = new ui::TextField;
    keyword_->setObjectName("keyword");
    keyword_->setPlaceholderText("Keyword, such as @@");
    keyword_->setAccessibleName("Keyword");
    keyword_->setFont(ui::monoFont(13));
    keyword_->setText(q(copy_.keyword));
    // The fields on the window's field colours, as the action editor draws them.
    keyword_->setStyleSheet("QLineEdit { border: none; background: transparent; }");
    auto* keywordFrame = new ui::FieldFrame(keyword_, 10);
    keywordFrame->setFixedHeight(32);
    stack->addWidget(keywordFrame);
    stack->addWidget(new ui::TextView("Text", ui::font(12), OrvanColor::textSecondary, 1));
    text_ = new ui::TextArea;
    text_->setObjectName("text");
    text_->setAccessibleName("Text");
    text_->setPlainText(q(copy_.text));
    auto* textFrame = new ui::FieldFrame(text_, 6);
    textFrame->setFixedHeight(150);
    stack->addWidget(textFrame);
    auto* expand = new QHBoxLayout;
    expand->addWidget(new ui::TextView("Expand this snippet", ui::font(13), OrvanColor::textPrimary, 1), 1);
    enabled_ = new ui::OrvanSwitch("Expand this snippet");
    enabled_->setObjectName("expand");
    enabled_->setOn(copy_.enabled);
    QObject::connect(enabled_, &QAbstractButton::clicked, this, [this] {
        copy_.enabled = enabled_->isOn();
        refresh();
    });
    expand->addWidget(enabled_);
    stack->addLayout(expand);
    message_ = new ui::TextView("", ui::font(12), OrvanColor::textTertiary, 0);
    message_->setObjectName("message");
    stack->addWidget(message_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (existing) {
        auto* remove = new ui::OrvanButton(
            "Delete", OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .color = ColorRef(OrvanColor::madderText)});
        remove->setObjectName("delete");
        QObject::connect(remove, &QPushButton::clicked, this, [this] {
            // Removal goes by id, so unsaved edits to the keyword or text do not affect which
            // snippet goes.
            service_.remove(copy_.id);
            finish();
        });
        buttons->addWidget(remove);
    }
    // The stretch keeps Cancel and Save at the right edge, with or without Delete at the left.
    buttons->addStretch(1);
    auto* cancel = new ui::OrvanButton("Cancel", OrvanButtonStyle{.kind = OrvanButtonKind::secondary});
    cancel->setObjectName("cancel");
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { finish(); });
    save_ = new ui::OrvanButton("Save", OrvanButtonStyle{.kind = OrvanButtonKind::primary});
    save_->setObjectName("save");
    QObject::connect(save_, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    stack->addLayout(buttons);
    // `textEdited` fires for the person's edits only, not for `setText`.
    QObject::connect(keyword_, &QLineEdit::textEdited, this, [this](const QString& text) {
        copy_.keyword = text.toStdString();
        refresh();
    });
    QObject::connect(keyword_, &QLineEdit::returnPressed, this, [this] { save(); });
    // `textChanged` also fires for `setPlainText`, so it is connected after the first fill and
    // after `message_` and `save_` exist; `refresh()` uses both and would otherwise meet null
    // pointers.
    QObject::connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        copy_.text = text_->toPlainText().toStdString();
        refresh();
    });
    // A plain QWidget does not close on Escape by itself as a QDialog does; the shortcut works
    // whichever field has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    QObject::connect(escape, &QShortcut::activated, this, [this] { finish(); });
    // The message has to be set before `adjustSize()`, so that the height counts its text, and the
    // size has to be final before the centring.
    refresh();
    adjustSize();
    // Centre minus half the sheet: with the other window centred at (800, 500) and a sheet of 460
    // by 400, whose `rect().center()` is (229, 199), the top left corner goes to (571, 301).
    if (over != nullptr) move(over->window()->geometry().center() - rect().center());
}

void SnippetEditor::closeEvent(QCloseEvent* event) {
    // Qt's own close is refused, so that hiding and the `done_` call happen in `finish()` as for
    // the buttons.
    event->ignore();
    finish();
}

void SnippetEditor::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), ui::color(OrvanColor::panel, this)); }

void SnippetEditor::refresh() {
    const bool taken = rules::keywordTaken(service_.snippets(), copy_);
    // The message tells only a taken keyword apart; the button below follows `canSave`, asked
    // separately.
    message_->setText(q(taken ? rules::keywordTakenText : rules::keywordRule));
    message_->setColor(taken ? ColorRef(OrvanColor::saffronText) : ColorRef(OrvanColor::textTertiary));
    save_->setEnabled(rules::canSave(service_.snippets(), copy_));
}

void SnippetEditor::save() {
    // Return in the keyword field comes here even while the Save button is disabled, so the rule
    // is checked again.
    if (!rules::canSave(service_.snippets(), copy_)) return;
    // The service replaces the entry with the same id, or appends one when there is none; a
    // changed keyword therefore still updates the same snippet.
    service_.upsert(copy_);
    finish();
}

void SnippetEditor::finish() {
    hide();
    if (done_) done_();  // the pane lets go of the sheet (later, not inside this handler)
}

}  // namespace orvan
