#pragma once

// LauncherChatView: the launcher's chat tab. While the shared chat model is blank it shows the new-chat screen
// (the question field with the picked-up chip or the selection offer, the recent chats with a preview of the
// highlighted one, "Start with" rows, the problem line and the key hints); otherwise the conversation (header
// with back, title, saved line, pin and "Open in Chat app"; the thread; the problem line; the follow-up
// composer; the key hints). The commands of the key map act through shortcuts that follow the person's keys
// and do nothing while disabled. Everything it shows comes from LauncherChatTabModel and the chat model.
// The launcher panel hosts it in its chat mode.
// objectNames: "newChatScreen", "conversationScreen", "newChatField", "followUpField", "backToQuick",
// "backToRecent", "chatTitle", "savedLine", "openInChatApp", "contextChip", "contextOffer", "recent:<id>",
// "start:<n>", "recentHint", "previewPane", "previewTitle", "previewSummary", "previewExcerpt", "context",
// "model", "search", "research", "modelPicker", "sendOrStop", "chip:<id>", "threadScroll", "hints",
// "trailingHints".

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "markdown/model/MarkdownRenderModel.h"

class QLineEdit;
class QScrollArea;
class QShortcut;
class QStackedWidget;

namespace orvan {

class AppearanceSettings;
class LauncherChatTabModel;
class LauncherThreadView;
class MadeFiles;

namespace ui {
struct RowDiff;
}

class LauncherChatView : public QWidget {
public:
    struct Parts {
        MadeFiles* madeFiles = nullptr;
        // The launcher's pin button (none: the header has no pin).
        std::function<QWidget*(QWidget* parent)> pinButton;
        // The avatar's action (hides the panel, opens the account settings).
        std::function<void()> openAccount;
        MarkdownRenderModel::Options markdown;
        // The sign-in prompt the problem line shows beside a refusal that signing in cures (none: no prompt).
        std::function<QWidget*(const std::string& refusal, QWidget* parent)> signInAction;
        // The reading text size that the answers follow (none: the default size).
        const AppearanceSettings* appearance = nullptr;
    };

    LauncherChatView(LauncherChatTabModel& tab, Parts parts, QWidget* parent = nullptr);
    ~LauncherChatView() override;

    bool showsConversation() const;
    // The question field of the screen that shows.
    QLineEdit* composer() const;
    // How many times the thread was scrolled to its end (more answer text or another message).
    std::size_t scrolledToEnd() const { return scrolls_; }
    LauncherThreadView* thread() const { return thread_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Screens;
    void build();
    void redraw();
    void renderNewChat();
    // Brings the recent chats' rows in line with the tab's, given what changed since they were last applied.
    void applyRecent(const ui::RowDiff& diff);
    // The same for the "Start with" rows.
    void applyStarts(const ui::RowDiff& diff);
    void renderConversation();
    void renderKeys();
    void scrollToEnd();

    LauncherChatTabModel& tab_;
    Parts parts_;
    std::unique_ptr<Screens> screens_;
    QStackedWidget* pages_ = nullptr;
    LauncherThreadView* thread_ = nullptr;
    std::size_t scrolls_ = 0;
    std::size_t shownMessages_ = 0;
    std::string shownTurnText_;
    std::uint64_t focusRequests_ = 0;
    // A turn took the focus from the composer (its field is off while the turn runs): where it went then (the
    // view itself). When the turn ends with the focus still there, the composer takes it back.
    std::optional<QPointer<QWidget>> focusLeftFor_;
    std::vector<Observable::Subscription> watching_;
};

}  // namespace orvan
