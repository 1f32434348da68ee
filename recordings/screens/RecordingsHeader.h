#pragma once

// The bar at the top of the recordings pages: the section's title, Import audio, Record offline and Record, and
// on the home list the recorder pill of a running capture. It shows what its RecordingsHeaderModel publishes and
// hands its buttons to that model.
//
// objectNames: "recordingsHeader", "importAudio", "recordOffline", "record", "recorderPill".

#include <QWidget>

#include <vector>

#include "base/Observable.h"
#include "recordings/screens/RecordingsHeaderModel.h"

class QHBoxLayout;
class QPushButton;

namespace orvan {

class MainNavigation;
struct RecordingsScreens;

namespace ui {
class OrvanButton;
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

}  // namespace orvan
