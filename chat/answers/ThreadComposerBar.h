#pragma once

// ThreadComposerBar: the row of controls under a chat's text field: Add files, Context (with its popover),
// the Search and Deep research switches, the model control the creator hands in, and the send or stop
// button. It keeps no chat state: the creator sets every flag (`set…`) and hears presses and switch flips
// through the callbacks; a dismissed context popover reports false through `contextShownChanged`.

#include <QKeySequence>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QShortcut;

namespace orvan {

class BoundPopover;
class RowButton;

class ThreadComposerBar : public QWidget {
public:
    struct Options {
        std::function<void()> addFiles;
        std::function<void()> showContext;
        std::function<QWidget*()> contextPopover;       // builds the popover's content
        std::function<void(bool)> contextShownChanged;  // the popover was dismissed (false)
        std::function<void(bool)> searchChanged;        // a press flips the switch
        std::function<void(bool)> researchChanged;
        std::function<void()> send;
        std::function<void()> stop;
        QWidget* modelControl = nullptr;  // placed before the send button; the bar owns it
        QKeySequence attachKeys;          // the key map's attach command
    };
    struct State {
        bool enabled = true;
        bool contextShown = false;
        bool search = false;
        bool research = false;
        bool canSend = false;
        bool running = false;
        std::optional<QString> sendTitle;
        bool operator==(const State&) const = default;
    };

    ThreadComposerBar(Options options, State state, QWidget* parent = nullptr);
    ~ThreadComposerBar() override;

    void setState(State state);
    const State& state() const { return state_; }
    void setAttachKeys(const QKeySequence& keys);

    RowButton* addFilesButton() const { return addFiles_; }
    RowButton* contextButton() const { return context_; }
    RowButton* searchButton() const { return search_; }
    RowButton* researchButton() const { return research_; }
    RowButton* sendButton() const { return send_; }
    QWidget* contextPopover() const;
    // The bar is too narrow for its buttons' titles: they show their symbols alone (titles in their tooltips).
    bool compact() const { return compact_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setCompact(bool compact);

    Options options_;
    State state_;
    RowButton* addFiles_;
    RowButton* context_;
    RowButton* search_;
    RowButton* research_;
    RowButton* send_;
    QShortcut* attach_;
    std::unique_ptr<BoundPopover> popover_;
    bool compact_ = false;
    int fullWidth_ = 0;  // the bar's ideal width with every title shown
};

}  // namespace orvan
