#pragma once

// The launcher's Files tab: the search field with the back button, the section line, the result list with a
// preview of the highlighted entry beside it, and a footer with the entry's actions. Everything it shows comes
// from the FileSearchModel; it keeps only the focus of its field.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "launcher/foundation/LocalFileSearch.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanPalette.h"

class QLineEdit;
class QScrollArea;
class QLabel;

namespace orvan::ui {
class OrvanIconButton;
class LazyList;
struct RowDiff;
class Spinner;
class TextView;
}  // namespace orvan::ui

namespace orvan {

class Executor;
class FileSearchModel;
class FilePreviewHost;
class RunLoop;

namespace FilesTabTexts {
inline constexpr std::string_view back = "Back to Quick";
inline constexpr std::string_view placeholder = "Search files or type a path\u2026";
inline constexpr std::string_view selectToPreview = "Select a file to preview";
inline constexpr std::string_view open = "Open";
inline constexpr std::string_view openFolder = "Open in File Manager";
inline constexpr std::string_view browseFolder = "Browse folder";
inline constexpr std::string_view parent = "Parent";
inline constexpr std::string_view openKey = "\u21A9";
inline constexpr std::string_view browseKey = "Tab";
inline constexpr std::string_view parentKey = "Ctrl+\u2191";
// "<count> items", for every count.
std::string itemCount(std::size_t count);
// "Folder", "Application", or the extension in capitals (empty without one).
std::string kind(const LocalFile& file);
// The size as the desktop writes file sizes ("1.2 MB").
std::string size(std::int64_t bytes);
}  // namespace FilesTabTexts

// What the tab needs of the launcher.
struct FilesTabHost {
    std::function<void()> backToActions;
    // Whether the launcher still shows the Files tab.
    std::function<bool()> showsFiles;
};

// One line of text in one palette colour, cut in the middle when too narrow (a long path keeps its end).
class MiddleElidedText final : public QWidget {
public:
    MiddleElidedText(const QFont& font, ColorRef color, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    ColorRef color_;
};

// A footer action: a key cap and a title, in the plain button style.
class KeyHintButton final : public ui::OrvanPlainButton {
public:
    KeyHintButton(std::string key, std::string title, QWidget* parent = nullptr);
    void setTitle(std::string title);
    const std::string& title() const { return title_; }
    QSize sizeHint() const override;

protected:
    void paintLook(QPainter& painter) override;

private:
    std::string key_;
    std::string title_;
};

class FileSearchView final : public QWidget {
public:
    // The preview reads files on `blocking` and runs its tasks on `loop` (the main loop and the blocking
    // executor when not given).
    FileSearchView(FileSearchModel& files, FilesTabHost host, QWidget* parent = nullptr, RunLoop* loop = nullptr,
                   Executor* blocking = nullptr);
    ~FileSearchView() override;

    // The panel was shown again (the launcher's session tick moved): the field gives up its focus and takes
    // it back on the next turn of the event loop, if the Files tab still shows.
    void panelShown();

    QLineEdit* searchField() const { return field_; }
    // The row at the position, while it is built (rows are built only in and near view).
    QWidget* row(std::size_t position) const;
    std::size_t rowCount() const;
    std::size_t builtRowCount() const;
    KeyHintButton* openButton() const { return open_; }
    KeyHintButton* browseButton() const { return browse_; }
    KeyHintButton* parentButton() const { return parent_; }
    MiddleElidedText* sectionTitle() const { return section_; }
    ui::TextView* countText() const { return count_; }
    ui::TextView* messageText() const { return message_; }
    FilePreviewHost* preview() const { return previewHost_; }
    QScrollArea* list() const { return list_; }
    // The preview's detail lines as shown: name, folder, kind and (when shown) size.
    std::vector<std::string> details() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    // Brings the row widgets in line with the model's rows, given what changed since they were last applied.
    void applyRows(const ui::RowDiff& diff);
    QWidget* makeRow(std::size_t index);
    void renderPreview();
    void focusFieldLater();
    void focusField();
    void layOutBody();
    // Gives the text widgets that take their colours from a palette the appearance's colours.
    void applyColors();

    FileSearchModel& files_;
    FilesTabHost host_;
    QLineEdit* field_;
    ui::Spinner* spinner_;
    MiddleElidedText* section_;
    ui::TextView* count_;
    QWidget* body_;
    QScrollArea* list_;
    ui::LazyList* rows_;
    QWidget* messageBox_;
    ui::TextView* message_;
    QWidget* previewColumn_;
    ui::TextView* emptyPreview_;
    QLabel* bigIcon_;
    FilePreviewHost* previewHost_;
    ui::TextView* name_;
    QLabel* folder_;
    ui::TextView* kind_;
    ui::TextView* size_;
    KeyHintButton* open_;
    KeyHintButton* browse_;
    KeyHintButton* parent_;
    int shownSelection_ = -1;
    Observable::Subscription rowsSubscription_;
    Observable::Subscription subscription_;
};

}  // namespace orvan
