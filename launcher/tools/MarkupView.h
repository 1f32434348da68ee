#pragma once

// The markup window's content: a toolbar (tools, swatches, undo, redo, Copy, Cancel, "Send to Orvan") over a
// canvas that shows the captured area with its marks and turns pointer drags into marks. Copy puts the
// marked-up picture on the clipboard as PNG; Send finishes the window with it (the launcher takes it as its
// context); Cancel and closing finish with nothing. openMarkupWindow opens one for a captured area. Main thread
// only.

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "base/Bytes.h"
#include "base/async/TaskScope.h"
#include "launcher/tools/Markup.h"

class QLineEdit;

namespace orvan {

class MarkupCanvas;
class MarkupWindows;
class Pasteboard;
class RunLoop;
class ToolLabel;

namespace ui {
class OrvanIconButton;
}

class MarkupView final : public QWidget {
public:
    using Done = std::function<void(std::optional<Bytes>)>;

    struct Typing {
        MarkupPoint at;
        std::string text;
    };

    MarkupView(QImage picture, Done done, Pasteboard& pasteboard, RunLoop& loop, QWidget* parent = nullptr);
    ~MarkupView() override;

    const Markup& markup() const { return markup_; }
    Markup::Tool tool() const { return tool_; }
    std::size_t swatch() const { return swatch_; }
    const std::optional<Markup::Shape>& drawing() const { return drawing_; }
    const std::optional<Typing>& typing() const { return typing_; }
    bool copied() const { return copied_; }
    // The selected swatch's colour.
    Rgba currentColor() const;

    void selectTool(Markup::Tool tool);
    void selectSwatch(std::size_t index);
    void undo();
    void redo();
    void copyPicture();
    void send();
    void cancel();
    void commitTyping();
    // A drag's pointer update and its end, in picture points (already clamped).
    void dragChanged(MarkupPoint start, MarkupPoint current);
    void dragEnded(MarkupPoint end);
    // The pending text field's edit.
    void editTyping(std::string text);

    // The picture with the committed marks and the mark in progress, at full size.
    QImage preview() const;
    const QImage& picture() const { return picture_; }
    // The picture with the committed marks, and a count that changes whenever they change.
    const QImage& committed() const { return committed_; }
    std::uint64_t marksVersion() const { return marksVersion_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void changed();
    void marksChanged();

    QImage picture_;
    Done done_;
    Pasteboard& pasteboard_;
    RunLoop& loop_;
    Markup markup_;
    Markup::Tool tool_ = Markup::Tool::arrow;
    std::size_t swatch_ = 0;
    std::optional<Markup::Shape> drawing_;
    std::optional<Typing> typing_;
    bool copied_ = false;
    std::uint64_t copies_ = 0;
    QImage committed_;  // the picture with the committed marks, drawn once per change of the marks
    std::uint64_t marksVersion_ = 0;

    std::vector<QWidget*> toolButtons_;
    std::vector<QWidget*> swatchButtons_;
    ui::OrvanIconButton* undo_ = nullptr;
    ui::OrvanIconButton* redo_ = nullptr;
    ToolLabel* copiedNote_ = nullptr;
    MarkupCanvas* canvas_ = nullptr;
    TaskScope tasks_;  // last: cancelled first
};

// The content size (points) of the window for a picture of w × h pixels, given the room on the main screen
// (none: no screen).
QSizeF markupContentSize(QSize picture, std::optional<QSizeF> visibleScreen);

struct MarkupWindowOptions {
    MarkupWindows* windows = nullptr;  // required
    Pasteboard* pasteboard = nullptr;  // required
    RunLoop* loop = nullptr;           // required
    // Hands a finished picture to the launcher (called only with bytes).
    std::function<void(Bytes)> deliver;
};

// Opens the markup window for a captured area's PNG (closing one that is open); nothing when the bytes are not
// a picture. Answers the window's content, or null.
MarkupView* openMarkupWindow(const Bytes& png, const MarkupWindowOptions& options);

}  // namespace orvan
