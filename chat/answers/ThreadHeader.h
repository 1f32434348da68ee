#pragma once

// ThreadHeader: the 52-point bar at the top of a chat: the title (a menu when the chat offers one), an
// optional context line, the share button with its popover and the "More" menu, over a hairline. The share
// flag belongs to the creator: `setSharing` shows or hides the popover; the button and a dismissal report
// through `sharingChanged`.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace orvan {

class BoundPopover;
class RowButton;
class ThreadIconButton;
namespace ui {
class TextView;
}

class ThreadHeader : public QWidget {
public:
    struct Options {
        QString title;
        std::optional<QString> context;
        bool canShare = false;
        bool hasMenu = false;
        std::function<QWidget*()> sharePopover;  // builds the share popover's content
        std::function<void(QMenu*)> menu;        // adds the items of the title menu and the "More" menu
        std::function<void(bool)> sharingChanged;
    };

    explicit ThreadHeader(Options options, QWidget* parent = nullptr);
    ~ThreadHeader() override;

    bool sharing() const;
    // The open share popover, or nullptr.
    QWidget* sharePopover() const;
    void setSharing(bool sharing);

    ui::TextView* titleView() const { return title_; }
    RowButton* titleMenuButton() const { return titleMenu_; }
    ThreadIconButton* shareButton() const { return share_; }
    RowButton* moreButton() const { return more_; }
    // The menu as it would open now (built afresh), for the title menu and "More" alike.
    std::unique_ptr<QMenu> buildMenu() const;

    static constexpr int barHeight = 52;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu(QWidget* anchor);

    Options options_;
    ui::TextView* title_ = nullptr;
    RowButton* titleMenu_ = nullptr;
    ThreadIconButton* share_ = nullptr;
    RowButton* more_ = nullptr;
    std::unique_ptr<BoundPopover> sharePopover_;
};

}  // namespace orvan
