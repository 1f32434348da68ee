#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "markdown/model/MarkdownPalette.h"

class QScrollArea;

namespace orvan {

class AnswerTextBrowser;
class RingedPlainButton;

// The card a code block of an answer is shown in: a header with the language and a Copy button over the code,
// which never wraps and scrolls sideways. A streamed block updates the same card (setContent), so its scroll
// position and its "Copied" state stay.
class CodeCard : public QWidget {
public:
    using Copier = std::function<void(const std::string& text)>;

    CodeCard(std::optional<std::string> language, std::string content, MarkdownPalette palette,
             QWidget* parent = nullptr);

    // The label's text: the language, or "code" when it is absent or empty, in upper case.
    static QString labelText(const std::optional<std::string>& language);

    void setContent(std::string content);
    const std::string& content() const { return content_; }
    bool copied() const { return copied_; }
    // Copies the content as plain text, replacing what the clipboard held, and shows "Copied".
    void copy();
    // Where Copy writes (the desktop clipboard unless set).
    void setCopier(Copier copier) { copier_ = std::move(copier); }

    RingedPlainButton* copyButton() const { return button_; }
    QScrollArea* codeArea() const { return area_; }
    AnswerTextBrowser* codeText() const { return code_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void renderCode();
    Appearance renderedAppearance_ = Appearance::light;
    void place();
    QSize codeSize() const;

    std::optional<std::string> language_;
    std::string content_;
    MarkdownPalette palette_;
    bool copied_ = false;
    Copier copier_;
    RingedPlainButton* button_ = nullptr;
    QScrollArea* area_ = nullptr;
    QWidget* codeHolder_ = nullptr;
    AnswerTextBrowser* code_ = nullptr;
};

}  // namespace orvan
