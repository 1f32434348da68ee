#pragma once

// The recordings home list: the section's header (RecordingsHeader.h) over the search, filters, people,
// storage banner, week groups of rows (RecordingRowView.h) and the preview. It shows what its
// RecordingsHomeScreenModel publishes, updates in place only the parts that changed (the list through its keyed
// diff) and hands its controls to that model.
//
// objectNames: "recordingsHome", "homeSubtitle", "search", "filter:<raw value>", "people", "storageBanner",
// "openStorage", "homeList", "group:<title>", "emptyText", "emptyScene", "preview".

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "recordings/screens/RecordingsHomeScreenModel.h"
#include "recordings/screens/RecordingsScreens.h"

class QHBoxLayout;
class QPushButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace orvan {

class RecordingsHeader;

namespace ui {
class LazyList;
class TextView;
}  // namespace ui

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
    ui::TextView* accessNotice_;  // the controller's notice (why the list is empty while access has ended)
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
