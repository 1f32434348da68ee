#pragma once

#include <QTextBrowser>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "markdown/model/MarkdownAttributedText.h"

class QMenu;

namespace orvan {

// A read-only, selectable text that shows attributed answer text: it sizes to its document (no scroll bars),
// draws no background, paints the quote bars, never follows a link itself and opens only the links that
// isOpenableLink accepts. Its context menu has no editing commands.
class AnswerTextBrowser : public QTextBrowser {
public:
    using LinkOpener = std::function<void(const std::string& url)>;

    explicit AnswerTextBrowser(QWidget* parent = nullptr);

    // Shows the text in the widget's appearance, links in the palette's link colour; `trimOuter` as for
    // fillDocument. A text that extends the one shown is laid out again only from its first changed paragraph.
    void setAnswerText(const AttributedText& text, const MarkdownPalette& palette, bool trimOuter = false);

    // Where accepted links go (the desktop's default handler unless set).
    void setLinkOpener(LinkOpener opener) { opener_ = std::move(opener); }
    // What a click on a link does: opens it when the policy accepts it. The click is handled either way.
    void activateLink(const QString& url);

    // Copy asks this first (the context menu's Copy and the copy key): when it answers true the copy is done
    // (an owner whose selection spans several texts).
    void setCopier(std::function<bool()> copier) { copier_ = std::move(copier); }

    // The context menu for a point in the viewport, without Cut and Paste; the caller owns it.
    QMenu* contextMenu(const QPoint& position);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

    void setQuoteBarRadius(double radius) { quoteBarRadius_ = radius; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LinkOpener opener_;
    std::function<bool()> copier_;
    // A second layout of the same text, for heights at other widths than the shown one; made on first use
    // after each change of the text.
    mutable std::unique_ptr<QTextDocument> measuring_;
    double quoteBarRadius_ = 0;
    // What the document was last filled with: a streamed answer's next text is written from its first changed
    // paragraph on.
    struct Filled {
        AttributedText text;
        Appearance appearance;
        MarkdownColor link;
        MarkdownColor rule;
        bool trimOuter = false;
    };
    std::optional<Filled> filled_;
};

}  // namespace orvan
