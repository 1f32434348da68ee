#pragma once

// The preview of a recording beside the recordings home list: its title, date and state, Open, Actions and "Chat
// about this", its compact delivery card and its audio and language facts, over its model
// (RecordingPreviewModel.h): each part is drawn again when it changes.
//
// objectNames: "recordingPreview", "previewTitle", "previewMeta", "previewOpen", "previewActions", "previewChat",
// "chatNotice", "previewStorage", "previewLanguages" (its card: DeliveryCard.h).

#include <QWidget>

#include <memory>
#include <vector>

#include "base/Observable.h"
#include "recordings/detail/RecordingDetail.h"

class QHBoxLayout;

namespace orvan::ui {
class TextView;
class OrvanTag;
}  // namespace orvan::ui

namespace orvan {

class DeliveryCard;
class RecordingPreviewModel;

class RecordingPreview : public QWidget {
public:
    RecordingPreview(const RecordingDetailDeps& deps, MeetingLibraryEntry entry, MainNavigation& navigation,
                     QWidget* parent = nullptr);
    ~RecordingPreview() override;
    RecordingPreviewModel& model() { return *model_; }

private:
    void showTag();

    RecordingDetailDeps deps_;
    MainNavigation& navigation_;
    std::unique_ptr<RecordingPreviewModel> model_;
    ui::TextView* meta_;
    QHBoxLayout* metaRow_;
    ui::OrvanTag* tag_ = nullptr;
    DeliveryCard* card_;
    ui::TextView* storage_;
    QWidget* languageRow_;
    ui::TextView* languages_;
    std::vector<Observable::Subscription> watch_;
};

}  // namespace orvan
