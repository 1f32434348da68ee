#pragma once

// ThreadUserBubble: the bubble of a message the person sent, at the trailing side of the thread: its files as
// chips, then its text (selectable), on a rounded ground whose bottom-right corner is tight. Its context menu
// offers "Copy" when a copy action is given. It updates in place.
// A selectable label lays its text out in a text document of its own, several times over on its first layout,
// and a long chat has a hundred bubbles, most of them never reached for: words that fit unwrapped, in scripts
// the body font covers, are drawn by the bubble itself where the label puts them, and the label is made when
// the person reaches for them (the pointer comes over them, they are pressed or take the focus, or a screen
// reader runs). Other words get the label at once.
// objectNames: "userBubble", "chip", "userWords" (the words), "userText" (their label, once made).

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace orvan {

namespace ui {
class Ground;
}
class BubbleWords;

class ThreadUserBubble : public QWidget {
public:
    struct File {
        QString name;
        std::optional<QString> detail;  // the thread passes the file's size
        bool operator==(const File&) const = default;
    };

    ThreadUserBubble(const QString& text, std::vector<File> files, std::function<void()> copy = {},
                     QWidget* parent = nullptr);
    ~ThreadUserBubble() override;

    // Shows other words or files (a kept row whose message changed).
    void set(const QString& text, std::vector<File> files);

    QWidget* bubble() const;
    // The words, drawn by the bubble until reached for; none without words.
    QWidget* words() const;
    // The words' selectable label, once made; none before (or without words).
    QLabel* textLabel() const;
    // The items of the context menu ("Copy" only with a copy action).
    QStringList menuItems() const;

    static constexpr int maxWidth = 560;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMenu(const QPoint& at);
    void setFiles(std::vector<File> files);

    // The bubble's width in `width`: its content's natural width and its paddings, at most maxWidth.
    int bubbleWidth(int width) const;
    int bubbleHeight(int bubbleWidth) const;

    ui::Ground* bubble_;
    QWidget* chips_ = nullptr;
    BubbleWords* words_;
    std::vector<File> files_;
    std::function<void()> copy_;
};

}  // namespace orvan
