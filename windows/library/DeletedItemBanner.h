#pragma once

// DeletedItemBanner: the strip over a chat or a recording that lies in Recently deleted, with "Restore" and
// "Delete now…". Its host (the chat view, the recording page) decides where and when it shows, and gives the
// rule. Named parts: "deletedText", "restore", "deleteNow".

#include <QWidget>

#include <memory>

#include "windows/library/DeletedItemBannerModel.h"

namespace orvan {

class LeadText;
namespace ui {
class OrvanButton;
}

class DeletedItemBanner : public QWidget {
public:
    DeletedItemBanner(LibraryItem item, std::string rule, LibraryModel& library, SidebarState& sidebar,
                      std::string locale, QWidget* parent = nullptr);
    ~DeletedItemBanner() override;

    DeletedItemBannerModel& model() { return *model_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    std::unique_ptr<DeletedItemBannerModel> model_;
    LeadText* text_ = nullptr;
    ui::OrvanButton* restore_ = nullptr;
    Observable::Subscription watching_;
};

}  // namespace orvan
