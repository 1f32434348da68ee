/*
 * Shows the tab's thread rows as a column of widgets kept in step with the model. The constructor
 * fills the parts shared by the rows, subscribes to the model and then builds the first rows;
 * after that each model change runs apply, which refreshes or reshapes the stack from the model's
 * last diff. Row actions look their message up in the tab's model, so the tab must outlive this
 * view.
 */
#include "launcher/chat/LauncherThreadView.h"

#include <QVBoxLayout>

#include "chat/window/ChatModel.h"
#include "chat/window/ThreadRows.h"
#include "chat/window/ThreadRowsModel.h"
#include "launcher/chat/LauncherChatTabModel.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/RowStack.h"

namespace orvan {

LauncherThreadView::LauncherThreadView(LauncherChatTabModel& tab, Parts parts, QWidget* parent)
    : QWidget(parent), tab_(tab) {
    setObjectName(QStringLiteral("launcherThread"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new ui::RowStack(this);
    stack_->column()->setSpacing(16);
    column->addWidget(stack_);
    column->addStretch(1);

    rowParts_.markdown = parts.markdown;
    rowParts_.answerWidth = 760;
    rowParts_.madeFiles = parts.madeFiles;
    rowParts_.fileRows = true;
    rowParts_.openAccount = std::move(parts.openAccount);
    // The controls find their message by the row's key when pressed.
    rowParts_.copy = [this](const std::string& key) {
        // The key may no longer name a message; the press then does nothing.
        if (const auto* message = tab_.threadRows().message(key)) tab_.copyAnswer(message->text());
    };
    rowParts_.copyPrompt = [this](const std::string& key) {
        // Copies only the words of the prompt's bubble, not the raw message text.
        if (const auto* message = tab_.threadRows().message(key))
            tab_.chat().copyText(ThreadRows::userBubble(message->text()).words);
    };
    // Answers are set at the reading text size, and again at once when it changes.
    if (parts.appearance != nullptr) {
        rowParts_.answerSize = parts.appearance->answerTextSize();
        watchAppearance_ = parts.appearance->observe([this, appearance = parts.appearance] {
            // Rows are told only when takeAnswerSize reports true, after rowParts_ has been
            // updated.
            if (!takeAnswerSize(rowParts_, *appearance)) return;
            for (std::size_t i = 0; i < stack_->count(); ++i)
                if (auto* row = dynamic_cast<ThreadRowView*>(stack_->rowAt(i))) row->answerSizeChanged();
        });
    }
    watch_ = tab_.threadRows().rows().observe([this] { apply(); });
    // The first fill treats each existing row as inserted, since the stack is still empty.
    // rowParts_ must be complete by now, because make hands it to the rows.
    stack_->apply(
        tab_.threadRows().rows().keys(), ui::RowDiff::allInserted(tab_.threadRows().rows().size()),
        [&](std::size_t i) { return make(i); }, [&](QWidget* widget, std::size_t i) { refresh(widget, i); });
}

LauncherThreadView::~LauncherThreadView() {
    // The rows use the parts: they go first.
    watch_.reset();
    watchAppearance_.reset();
    // Deleted by hand because members are destroyed before QWidget deletes its children: the rows
    // would otherwise outlive rowParts_.
    delete stack_;
}

QWidget* LauncherThreadView::row(const std::string& key) const { return stack_->row(key); }

void LauncherThreadView::apply() {
    const auto& rows = tab_.threadRows().rows();
    const ui::RowDiff& diff = rows.lastDiff();
    // With the same rows in the same order, model indexes match the stack's, so only the changed
    // rows are set again.
    if (!diff.reshaped()) {
        for (const std::size_t i : diff.changed) refresh(stack_->rowAt(i), i);
        return;
    }
    stack_->apply(
        rows.keys(), diff, [&](std::size_t i) { return make(i); },
        [&](QWidget* widget, std::size_t i) { refresh(widget, i); });
}

ThreadRowView* LauncherThreadView::make(std::size_t index) {
    // The launcher's chats are short: every row is made.
    return makeThreadRow(tab_.threadRows().rows()[index], rowParts_, stack_);
}

void LauncherThreadView::refresh(QWidget* widget, std::size_t index) {
    // The cast holds because the stack's rows all come from make.
    static_cast<ThreadRowView*>(widget)->set(tab_.threadRows().rows()[index]);
}

}  // namespace orvan
