#pragma once

// ThreadAnswerActions: the row under a finished answer: copy, share (with its popover), regenerate and, where
// the thread offers it, insert into the app the person works in. The share flag belongs to the creator:
// `setSharing` shows or hides the popover; the button and a dismissal report through `sharingChanged`. A
// creator that shows one share popover for a whole thread takes the button's press itself (`share`).
// Regenerate and insert come and go in place as the answer stops or becomes the last one (`setOffers`).
// The row's content starts `leadingOutset` points left of where its frame would put it: the creator places
// the row that much further left so that the copy symbol lines up with the answer's text.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace orvan {

class BoundPopover;
namespace ui {
class TextView;
}
class RowButton;
class ThreadIconButton;

class ThreadAnswerActions : public QWidget {
public:
    struct Options {
        std::function<void()> copy;
        std::function<void()> regenerate;  // none: no regenerate button
        bool regenerateOffered = true;     // it shows at first (setOffers changes that)
        std::optional<QString> insertTitle;
        QString insertKey;             // the insert command's keys, as shown
        std::function<void()> insert;  // with insertTitle: the insert button
        std::function<QWidget*()> sharePopover;
        std::function<void(bool)> sharingChanged;
        // The share button's press goes here, with the button to show a popover under, in place of its own
        // popover.
        std::function<void(QWidget* anchor)> share;
        bool shareable = true;  // false: no share button
    };

    explicit ThreadAnswerActions(Options options, QWidget* parent = nullptr);
    ~ThreadAnswerActions() override;

    // Shows or hides regenerate (while it has an action) and insert (titled `insertTitle`, while it has one).
    void setOffers(bool regenerate, std::optional<QString> insertTitle);

    bool sharing() const;
    void setSharing(bool sharing);
    QWidget* sharePopover() const;

    ThreadIconButton* copyButton() const { return copy_; }
    ThreadIconButton* shareButton() const { return share_; }
    // The regenerate and insert buttons once first offered (hidden while not offered), else none.
    ThreadIconButton* regenerateButton() const { return regenerate_; }
    RowButton* insertButton() const { return insert_; }
    QWidget* divider() const { return divider_; }

    static constexpr int leadingOutset = 6;

private:
    Options options_;
    ThreadIconButton* copy_;
    ThreadIconButton* share_ = nullptr;
    ThreadIconButton* regenerate_ = nullptr;
    QWidget* divider_ = nullptr;
    RowButton* insert_ = nullptr;
    ui::TextView* insertText_ = nullptr;
    std::unique_ptr<BoundPopover> sharePopover_;
};

}  // namespace orvan
