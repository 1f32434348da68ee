#pragma once

// The import dialog's content in the shared frame: the drop zone and file chooser, the options, the refusal of a
// file and the copy's progress. Re-renders when its model changes.

#include <QWidget>

#include <cstdint>
#include <functional>

#include "base/Observable.h"

class QMimeData;

namespace orvan::ui {
class TextView;
class OrvanButton;
class OrvanSwitch;
}  // namespace orvan::ui

namespace orvan {

class CopyTable;
class ImportAudioModel;

class ImportAudioDialogView : public QWidget {
public:
    // `choose` opens the file chooser for audio and video; it hands the chosen file to the model.
    ImportAudioDialogView(ImportAudioModel& model, const CopyTable* copy, std::function<void()> choose,
                          QWidget* parent = nullptr);
    // Re-reads the model and the controller's import progress.
    void render();
    ui::OrvanButton* importButton() const { return import_; }
    ui::TextView* refusalView() const { return refusal_; }
    ui::TextView* zoneDetailView() const { return zoneDetail_; }
    // A drop's first file URL becomes the chosen file.
    void takeDrop(const QMimeData& data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ImportAudioModel& model_;
    const CopyTable* copy_;
    ui::TextView* zoneTitle_;
    ui::TextView* zoneDetail_;
    ui::OrvanButton* choose_;
    ui::TextView* translateTitle_;
    ui::OrvanSwitch* translate_;
    QWidget* minutesRow_;
    ui::OrvanSwitch* minutes_;
    ui::TextView* refusal_;
    QWidget* progressBox_;
    ui::TextView* progressLabel_;
    QWidget* progressBar_;
    ui::TextView* footerLimits_;
    ui::OrvanButton* import_;
    std::uint64_t choicesSeen_ = 0;  // the model's choices the focus followed
    Observable::Subscription changed_;
};

}  // namespace orvan
