#pragma once

// MadeFileViewer: the whole content of a made file's window: a header bar naming the file (with Copy for code
// and text, "Open in canvas" for Markdown and "Save…"), a rule, and the file shown as its model decides
// (MadeFileViewerModel): Markdown rendered as answers are, code, text and tables in a read-only monospaced
// view, SVG pictures (parsed once), pictures, PDF pages, and a plain message for what can't be shown here. The
// copy is read off the main thread.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/TaskScope.h"
#include "chat/answers/CodeTextView.h"
#include "chat/answers/MadeFileKinds.h"
#include "chat/answers/MadeFileViewerModel.h"
#include "core/platform/ChatFiles.h"

class QByteArray;
class QStackedLayout;

namespace orvan {

namespace ui {
class OrvanButton;
}

class MadeFileViewer : public QWidget {
public:
    struct Options {
        ChatFile file;
        std::filesystem::path copy;  // the local copy
        std::function<void()> save;
        std::function<void()> openInCanvas;
        // Puts UTF-8 text on the clipboard. Handed the bytes as read, so that megabytes of text are not turned
        // into Qt's strings on the main thread; whoever reads the clipboard converts what it takes.
        std::function<void(const QByteArray&)> copyText;
        // A view of a web page's text that loads nothing from the network; none: pages are not shown.
        std::function<QWidget*(std::string html, QWidget* parent)> page;
        Clock* clock = nullptr;
        RunLoop* loop = nullptr;
    };

    explicit MadeFileViewer(Options options, QWidget* parent = nullptr);
    ~MadeFileViewer() override;

    // What the viewer shows, as its model decided.
    const MadeFileViewerModel& model() const { return model_; }
    // The loaded text, or nullptr while it loads.
    const MadeFileKinds::TextPrefix* text() const { return text_.get(); }
    ui::OrvanButton* copyButton() const { return copy_; }
    ui::OrvanButton* canvasButton() const { return canvas_; }
    // Settles when the content has loaded (for tests and snapshots).
    Task<void> loaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Gives the parts that take their colours from a palette those of the appearance now.
    void followAppearance();
    struct Pages;
    Task<void> load();
    Task<void> copyAll();
    void showMessage();
    void showPages(const Pages& pages);
    // `lines`: the code view's index of the text's lines, made off the main thread.
    void showText(const MadeFileKinds::TextPrefix& text, CodeTextView::Lines lines);
    void present(QWidget* content);

    Options options_;
    MadeFileViewerModel model_;
    std::shared_ptr<const MadeFileKinds::TextPrefix> text_;  // shared with the code view
    QStackedLayout* content_;
    ui::OrvanButton* copy_ = nullptr;
    ui::OrvanButton* canvas_ = nullptr;
    TaskHandle<void> loading_;
    Observable::Subscription followAppearance_;
    TaskScope tasks_;
};

}  // namespace orvan
