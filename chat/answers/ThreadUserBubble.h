#pragma once

// ThreadUserBubble: the bubble of a message the person sent, at the trailing side of the thread: its files as
// chips, then its text (selectable), on a rounded ground whose bottom-right corner is tight. Its context menu
// offers "Copy" when a copy action is given.

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace orvan {

class ThreadUserBubble : public QWidget {
public:
    struct File {
        QString name;
        std::optional<QString> detail;  // the thread passes the file's size
        bool operator==(const File&) const = default;
    };

    ThreadUserBubble(const QString& text, std::vector<File> files, std::function<void()> copy = {},
                     QWidget* parent = nullptr);

    QWidget* bubble() const { return bubble_; }
    QLabel* textLabel() const { return text_; }
    // The items of the context menu ("Copy" only with a copy action).
    QStringList menuItems() const;

    static constexpr int maxWidth = 560;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMenu(const QPoint& at);

    // The bubble's width in `width`: its content's natural width and its paddings, at most maxWidth.
    int bubbleWidth(int width) const;
    int bubbleHeight(int bubbleWidth) const;

    QWidget* bubble_;
    QWidget* chips_ = nullptr;
    QLabel* text_ = nullptr;
    std::function<void()> copy_;
    QString plain_;
};

}  // namespace orvan
