#pragma once

// DeleteDialog: the sheet that asks before a library item is deleted, showing what goes with it. Opened by the
// main window with open(); it closes itself on Cancel, "Archive instead", "Finish recording" or a delete that
// went through. Named parts: "deleteTitle", "deleteExplanation", "goesWithIt", "deadline", "archiveInstead",
// "cancel", "confirm".

#include <QDialog>

#include <memory>

#include "windows/library/DeleteDialogModel.h"

class QHBoxLayout;
class QVBoxLayout;

namespace orvan {

class LeadText;
namespace ui {
class OrvanButton;
class SymbolView;
class TextView;
}  // namespace ui

class DeleteDialog : public QDialog {
public:
    static constexpr int width = 380;

    DeleteDialog(DeleteRequest request, LibraryModel& library, std::function<void()> openRecorder, std::string locale,
                 QWidget* parent = nullptr);
    ~DeleteDialog() override;

    DeleteDialogModel& model() { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void fitHeight();

    std::unique_ptr<DeleteDialogModel> model_;
    ui::SymbolView* icon_ = nullptr;
    ui::TextView* title_ = nullptr;
    ui::TextView* explanation_ = nullptr;
    QWidget* summary_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    ui::TextView* deadline_ = nullptr;
    ui::OrvanButton* archive_ = nullptr;
    ui::OrvanButton* cancel_ = nullptr;
    ui::OrvanButton* confirm_ = nullptr;
    std::optional<std::vector<DeleteInventory::Row>> shownSummary_;
    Observable::Subscription watching_;
};

}  // namespace orvan
