#pragma once

// The preview beside the Files tab's list: the head of a text file in a selectable monospaced text area, or,
// for anything else, a picture of the file (an image, or a PDF's first page), or a blank area. Files are read
// off the main thread; a late result for a file no longer on display is dropped.

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <optional>

#include "base/async/TaskScope.h"
#include "launcher/panel/items/FilePreview.h"
#include "ui/design/OrvanPalette.h"

class QPlainTextEdit;

namespace orvan {

class RunLoop;

// The picture part: shows one item's image scaled to fit, centred, keeping its aspect ratio.
class QuickLookView final : public QWidget {
public:
    explicit QuickLookView(QWidget* parent = nullptr);

    const std::optional<std::filesystem::path>& item() const { return item_; }
    // A new item clears the picture until setImage.
    void setItem(std::optional<std::filesystem::path> item);
    void setImage(QImage image);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<std::filesystem::path> item_;
    QImage image_;
};

class FilePreviewHost final : public QWidget {
public:
    // `loop` runs the host's tasks (the main loop); `blocking` the file reads.
    FilePreviewHost(RunLoop& loop, Executor& blocking, QWidget* parent = nullptr);
    explicit FilePreviewHost(QWidget* parent = nullptr);
    ~FilePreviewHost() override;

    // Shows the file (nothing when it is the file already shown, or after dispose()).
    void showFile(const std::filesystem::path& file);
    // Ends the host: later showFile calls do nothing and reads under way are dropped.
    void dispose();
    // The head text's colour; none leaves it as it is.
    void setTextColor(std::optional<ColorRef> color);

    // The presentation a file gets, from its content type (its contents and name: blocking) or, with
    // `byNameOnly`, from its name alone.
    static FilePreview::Presentation presentationOf(const std::filesystem::path& file, bool byNameOnly);
    // The picture of a file, at most 1600 pixels on its long side; null when it cannot be drawn. A raster picture
    // is read by the format its bytes name; an SVG is drawn from its text only when that text names nothing
    // outside the document (its reader would load the files it names, a FIFO among them).
    static QImage pictureOf(const std::filesystem::path& file);

    QPlainTextEdit* headText() const { return headText_; }
    QuickLookView* preview() const { return preview_; }
    const std::optional<std::filesystem::path>& shown() const { return shown_; }
    bool isDisposed() const { return disposed_; }
    // Whether the head text (not the picture part) is the one shown.
    bool showsText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Loaded;
    Task<void> load(std::filesystem::path file);
    void present(FilePreview::Presentation presentation);
    void applyTextColor();

    Executor& blocking_;
    QuickLookView* preview_;
    bool disposed_ = false;
    std::optional<std::filesystem::path> shown_;
    QPlainTextEdit* headText_;
    std::optional<ColorRef> textColor_;
    TaskScope tasks_;
};

}  // namespace orvan
