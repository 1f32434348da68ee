#pragma once

// ThreadAnswerActions: the row under a finished answer: copy, share (with its popover), regenerate and, where
// the thread offers it, insert into the app the person works in. The share flag belongs to the creator:
// `setSharing` shows or hides the popover; the button and a dismissal report through `sharingChanged`.
// The row's content starts `leadingOutset` points left of where its frame would put it: the creator places
// the row that much further left so that the copy symbol lines up with the answer's text.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace orvan {

class BoundPopover;
class RowButton;
class ThreadIconButton;

class ThreadAnswerActions : public QWidget {
public:
    struct Options {
        std::function<void()> copy;
        std::function<void()> regenerate;  // none: no regenerate button
        std::optional<QString> insertTitle;
        QString insertKey;             // the insert command's keys, as shown
        std::function<void()> insert;  // with insertTitle: the insert button
        std::function<QWidget*()> sharePopover;
        std::function<void(bool)> sharingChanged;
    };

    explicit ThreadAnswerActions(Options options, QWidget* parent = nullptr);
    ~ThreadAnswerActions() override;

    bool sharing() const;
    void setSharing(bool sharing);
    QWidget* sharePopover() const;

    ThreadIconButton* copyButton() const { return copy_; }
    ThreadIconButton* shareButton() const { return share_; }
    ThreadIconButton* regenerateButton() const { return regenerate_; }
    RowButton* insertButton() const { return insert_; }
    QWidget* divider() const { return divider_; }

    static constexpr int leadingOutset = 6;

private:
    Options options_;
    ThreadIconButton* copy_;
    ThreadIconButton* share_;
    ThreadIconButton* regenerate_ = nullptr;
    QWidget* divider_ = nullptr;
    RowButton* insert_ = nullptr;
    std::unique_ptr<BoundPopover> sharePopover_;
};

}  // namespace orvan
