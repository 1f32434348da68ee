#pragma once

// The recordings section's views: the header over its pages, one row of the recordings list, and the home
// list itself (search, filters, people, storage banner, week groups, preview). Each shows what its screen model
// (RecordingsHeaderModel, RecordingsHomeScreenModel) publishes, updates in place only the parts that changed
// (the list through its keyed diff) and hands its controls to that model.
//
// objectNames: "recordingsHeader", "importAudio", "recordOffline", "record", "recorderPill"; "row:<id>";
// "recordingsHome", "homeSubtitle", "search", "filter:<raw value>", "people", "storageBanner", "openStorage",
// "homeList", "group:<title>", "emptyText", "emptyScene", "preview".

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "recordings/screens/RecordingsHeaderModel.h"
#include "recordings/screens/RecordingsHomeScreenModel.h"
#include "recordings/screens/RecordingsScreens.h"

class QHBoxLayout;
class QPushButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace orvan {

namespace ui {
class LazyList;
class OrvanButton;
class OrvanTag;
class PulsingDot;
class TextView;
}  // namespace ui

class RecordingsHeader : public QWidget {
public:
    RecordingsHeader(RecordingsScreens& screens, MainNavigation& navigation, bool showLivePill,
                     QWidget* parent = nullptr);
    RecordingsHeaderModel& model() { return model_; }
    // Whether Import audio and Record offline show their symbols only (the header is too narrow for their names).
    bool compact() const { return compact_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitWidth();
    void applyPill();

    RecordingsHeaderModel model_;
    bool compact_ = false;
    bool fitted_ = false;
    QHBoxLayout* row_;
    QWidget* title_;
    ui::OrvanButton* importAudio_;
    ui::OrvanButton* recordOffline_;
    QPushButton* record_;
    QWidget* pill_;
    ui::PulsingDot* dot_ = nullptr;
    bool dotPulsing_ = false;
    ui::TextView* pillWords_;
    ui::TextView* pillClock_;
    QHBoxLayout* pillRow_;
    std::vector<Observable::Subscription> watches_;
};

// One row: avatar, title over subtitle, state tag, date. Clicks are the home list's.
class RecordingRowView : public QWidget {
public:
    using Content = HomeRow;
    RecordingRowView(Content content, std::function<void(bool twice)> clicked, std::function<void(QMenu&)> fillMenu,
                     QWidget* parent = nullptr);
    void setContent(Content content);
    const Content& content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyTag();

    Content content_;
    std::function<void(bool)> clicked_;
    std::function<void(QMenu&)> fillMenu_;
    ui::TextView* title_;
    ui::TextView* subtitle_;
    ui::TextView* date_;
    ui::OrvanTag* tag_ = nullptr;
    QHBoxLayout* row_;
};

class RecordingsHomeView : public QWidget {
public:
    RecordingsHomeView(RecordingsScreens& screens, MainNavigation& navigation, QWidget* parent = nullptr);
    ~RecordingsHomeView() override;

    RecordingsHomeScreenModel& model() { return *model_; }
    const std::string& search() const { return model_->search(); }
    HomeFilter filter() const { return model_->filter().get(); }
    void setFilter(HomeFilter filter) { model_->setFilter(filter); }
    void setSearch(std::string search);
    std::optional<UUID> previewedID() const { return model_->previewed().get(); }
    // Whether the preview column shows beside the list (not in a narrow window: the list keeps the width).
    bool previewShown() const { return previewShown_; }

    // The list column's least width beside the preview, and the preview's width.
    static constexpr int kListMinWidth = 480;
    static constexpr int kPreviewWidth = 400;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeItem(std::size_t index);
    void updateItem(QWidget* widget, std::size_t index);
    void fillRowMenu(const UUID& id, QMenu& menu);
    void showPeopleMenu();
    void applyPeople();
    void applyPreview();
    // Shows the preview only where the list keeps its least width, and puts the filter chips on a line of their
    // own below the search where they do not fit beside it.
    void fitWidth();

    RecordingsScreens& screens_;
    MainNavigation& navigation_;
    std::unique_ptr<RecordingsHomeScreenModel> model_;

    RecordingsHeader* header_;
    ui::TextView* subtitle_;
    ui::TextView* accessNotice_;  // why the list is empty while access has ended
    QLineEdit* searchField_;
    std::vector<QPushButton*> chips_;
    QWidget* chipsBox_;
    QHBoxLayout* filterBar_;
    QHBoxLayout* chipsLine_;
    QWidget* listColumn_;
    QWidget* previewPane_;
    QWidget* previewRule_;
    bool previewShown_ = true;
    QWidget* people_;
    QWidget* banner_;
    ui::TextView* bannerText_;
    QScrollArea* scroll_;
    ui::LazyList* list_;
    QVBoxLayout* previewColumn_;
    QWidget* preview_ = nullptr;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan
