#pragma once

// The launcher's Clipboard tab: the cloud-off banner, the search row with the device filter and the summary,
// the list of rows beside the preview of the selected one with its actions, the status line and the footer.
// Everything it shows comes from LauncherClipboard (and through it the history and the cloud clipboard); it
// keeps only the focus of its field and the pictures it loaded. The panel's key router drives the model's
// keys; Return in the field pastes the selected row.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Observable.h"
#include "base/async/TaskScope.h"
#include "launcher/clipboard/LauncherClipboardItem.h"
#include "ui/design/OrvanButton.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QTextEdit;

namespace orvan::ui {
class TextView;
class Eyebrow;
class LazyList;
}  // namespace orvan::ui

namespace orvan {

class LauncherClipboard;
class LauncherFooter;
class RunLoop;

// What the tab needs of its host.
struct ClipboardViewHost {
    // Shows the settings window on the clipboard pane; the panel stays.
    std::function<void()> openSettings;
    // Whether the launcher still shows the Clipboard tab.
    std::function<bool()> showsClipboard;
    // The desktop is a Wayland session (the eyebrow says what is kept there).
    bool wayland = false;
};

// The thumbnails of the tab's picture rows, by row id: each is loaded once (read and decoded off the main
// thread), kept (a search that hides its row and is cleared again finds it), and handed over through `arrived`
// when it comes. Past `kept` pictures, those of rows no longer listed go.
class ClipboardPictures {
public:
    // The history's 200 records and the account's 100 items, with room for the ones that came and went.
    static constexpr std::size_t kept = 400;

    using Arrived = std::function<void(const std::string& id, const QImage& picture)>;
    ClipboardPictures(LauncherClipboard& model, RunLoop& loop, Arrived arrived);
    ~ClipboardPictures();
    // The row's thumbnail when it has come (null when it has none); otherwise starts loading it (once) and
    // answers a null image.
    QImage thumbnail(const LauncherClipboardItem& item);
    // Past `kept` pictures, keeps only those of the rows `listed` answers true for.
    void keep(const std::function<bool(const std::string& id)>& listed);
    std::size_t count() const { return pictures_.size(); }

private:
    LauncherClipboard& model_;
    Arrived arrived_;
    std::unordered_map<std::string, QImage> pictures_;  // null: none could be made
    std::unordered_set<std::string> loading_;
    TaskScope loads_;  // last
};

// The 32-point thumbnail of a row: its picture, filled and cropped, or its symbol.
class ClipboardTile final : public QWidget {
public:
    explicit ClipboardTile(ClipboardPictures& pictures, QWidget* parent = nullptr);
    void setItem(const LauncherClipboardItem& item, bool selected);
    void setPicture(QImage picture);
    bool hasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClipboardPictures& pictures_;
    std::optional<LauncherClipboardItem> item_;
    bool selected_ = false;
    QImage picture_;
};

// One line of the list: tile, title and device line, and the note's tag; Indigo when selected.
class ClipboardRow final : public ui::OrvanPlainButton {
public:
    static constexpr int rowHeight = 54;
    ClipboardRow(LauncherClipboard& model, ClipboardPictures& pictures, QWidget* parent = nullptr);
    void setItem(const LauncherClipboardItem& item, bool selected);
    const LauncherClipboardItem& item() const { return *item_; }
    bool isSelected() const { return selected_; }
    ClipboardTile* tile() const { return tile_; }
    QSize sizeHint() const override;

protected:
    void paintLook(QPainter& painter) override;

private:
    LauncherClipboard& model_;
    std::optional<LauncherClipboardItem> item_;
    bool selected_ = false;
    ClipboardTile* tile_;
};

// The preview box's content: the whole text (selectable), the picture fitted, or the photo symbol.
class ClipboardPreview final : public QWidget {
public:
    ClipboardPreview(LauncherClipboard& model, RunLoop& loop, QWidget* parent = nullptr);
    ~ClipboardPreview() override;
    void setItem(const LauncherClipboardItem& item);
    bool showsText() const;
    bool hasPicture() const { return !picture_.isNull(); }
    QTextEdit* textView() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LauncherClipboard& model_;
    std::optional<std::string> shownID_;
    QTextEdit* text_;
    QImage picture_;
    TaskScope loads_;
};

// An action button of the preview: symbol, title and key cap, in one of the design's button kinds.
class ClipboardActionButton final : public ui::OrvanButton {
public:
    ClipboardActionButton(std::string symbol, std::string title, std::string key, OrvanButtonStyle style,
                          QWidget* parent = nullptr);
    void setTitle(std::string title);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    std::string title_;
    std::string key_;
};

class ClipboardHistoryView final : public QWidget {
public:
    ClipboardHistoryView(LauncherClipboard& model, ClipboardViewHost host, QWidget* parent = nullptr,
                         RunLoop* loop = nullptr);
    ~ClipboardHistoryView() override;

    // The panel was shown again or the tab opened anew (the launcher's session tick moved): the first row is
    // selected, the cloud list refreshed, and the field takes the focus again on the next turn of the loop.
    void panelShown();

    QLineEdit* searchField() const { return field_; }
    QWidget* banner() const { return banner_; }
    std::size_t rowCount() const;
    // The row at `position`, null while it is not built (rows are built in and near the shown part).
    ClipboardRow* row(std::size_t position) const;
    ui::LazyList* rowList() const { return rows_; }
    const ClipboardPictures& pictures() const { return *pictures_; }
    QWidget* segment(std::string_view title) const;
    ui::TextView* summaryText() const { return summary_; }
    ui::TextView* statusText() const { return status_; }
    ui::Eyebrow* eyebrowText() const { return eyebrow_; }
    ui::TextView* emptyText() const { return empty_; }
    ui::TextView* subtitleText() const { return subtitle_; }
    ui::TextView* detailText() const { return detail_; }
    ui::TextView* storageText() const { return storage_; }
    ClipboardPreview* preview() const { return preview_; }
    ClipboardActionButton* pasteButton() const { return paste_; }
    ClipboardActionButton* plainButton() const { return plain_; }
    ClipboardActionButton* copyButton() const { return copy_; }
    ClipboardActionButton* deleteButton() const { return delete_; }
    QScrollArea* list() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    // Brings the list to the model's rows, given what changed.
    void applyRows();
    ClipboardRow* makeRow(std::size_t index);
    void renderPreview(const std::optional<LauncherClipboardItem>& selected);
    void scrollToSelection();
    void focusFieldLater();
    void openSettings();

    LauncherClipboard& model_;
    ClipboardViewHost host_;
    RunLoop& loop_;
    QWidget* banner_;
    QLineEdit* field_;
    QWidget* filter_;
    ui::OrvanPlainButton* all_;
    ui::OrvanPlainButton* here_;
    ui::TextView* summary_;
    QScrollArea* list_;
    ui::LazyList* rows_;
    ui::Eyebrow* eyebrow_;
    ui::TextView* empty_;
    QWidget* previewPane_;
    ui::TextView* placeholder_;
    QWidget* selectedBox_;
    ui::TextView* subtitle_;
    ui::TextView* detail_;
    ui::TextView* storage_;
    ClipboardPreview* preview_;
    ClipboardActionButton* paste_;
    ClipboardActionButton* plain_;
    ClipboardActionButton* copy_;
    ClipboardActionButton* delete_;
    ui::TextView* status_;
    LauncherFooter* footer_;
    std::unique_ptr<ClipboardPictures> pictures_;
    int shownIndex_ = -1;
    bool shownOnce_ = false;
    Observable::Subscription rowsSubscription_;
    Observable::Subscription subscription_;
};

}  // namespace orvan
