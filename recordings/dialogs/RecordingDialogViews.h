#pragma once

// The recording dialogs as widgets over their models: the delete-from-this-computer confirmation, the
// translate and import dialogs in the shared frame, the retry-upload panel, the cards of offline recordings
// and the share panel. Each re-renders when its model (or, for the panel and cards, the controller's state
// handed in by `render`) changes; none keeps state of its own that the models name.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/async/Clock.h"
#include "recordings/dialogs/RecoverUploads.h"
#include "recordings/store/RecordingManifest.h"

class QMimeData;
class QVBoxLayout;

namespace orvan::ui {
class TextView;
class OrvanButton;
class OrvanSwitch;
class OrvanSelect;
class OrvanCard;
class OrvanSegments;
}  // namespace orvan::ui

namespace orvan {

class CopyTable;
class DeleteFromComputerModel;
class TranslateDialogModel;
class ImportAudioModel;
class ShareRecordingModel;
class DialogFrame;

class DeleteFromComputerAlert : public QWidget {
public:
    DeleteFromComputerAlert(DeleteFromComputerModel& model, const CopyTable* copy, QWidget* parent = nullptr);
    void render();
    ui::OrvanButton* deleteButton() const { return delete_; }
    ui::OrvanButton* cancelButton() const { return cancel_; }
    ui::TextView* titleView() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Escape cancels; no key deletes.
    void keyPressEvent(QKeyEvent* event) override;

private:
    DeleteFromComputerModel& model_;
    ui::TextView* title_;
    ui::OrvanButton* cancel_;
    ui::OrvanButton* delete_;
};

class TranslateDialogView : public QWidget {
public:
    explicit TranslateDialogView(TranslateDialogModel& model, QWidget* parent = nullptr);
    void render();
    ui::OrvanButton* translateButton() const { return translate_; }
    ui::TextView* scopeView() const { return scope_; }
    ui::TextView* errorView() const { return error_; }

private:
    TranslateDialogModel& model_;
    ui::OrvanSelect* menu_;
    ui::TextView* scope_;
    ui::TextView* makeDefaultTitle_;
    ui::OrvanSwitch* makeDefault_;
    ui::TextView* error_;
    ui::OrvanButton* translate_;
    Observable::Subscription changed_;
};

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
    ui::OrvanButton* import_;
    Observable::Subscription changed_;
};

class RecoverUploadsPanel : public QWidget {
public:
    struct Actions {
        std::function<void()> close;
        std::function<void()> checkAgain;  // refreshes the server library
        std::function<void()> retryAll;
        std::function<void(UUID)> retry;   // sendAudio
        std::function<void(UUID)> upload;  // queueForTranscription
    };
    // `clock` gives the time of the first check (now) and of each later one.
    RecoverUploadsPanel(Actions actions, std::string accountLine, const Clock& clock, const CopyTable* copy,
                        std::string locale, QWidget* parent = nullptr);
    void render(const RecoverUploadsInput& input);
    // "Check again" and "Retry all" set the time of the last check.
    void setChecked(TimePoint when);
    ui::OrvanButton* retryAllButton() const { return retryAll_; }
    ui::TextView* countView() const { return count_; }
    ui::TextView* statusView() const { return status_; }
    const std::vector<WaitingRow>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions actions_;
    const CopyTable* copy_;
    std::string locale_;
    const Clock& clock_;
    ui::TextView* count_;
    ui::TextView* status_;
    ui::OrvanCard* card_ = nullptr;
    QVBoxLayout* cardHolder_;
    ui::OrvanButton* retryAll_;
    std::vector<WaitingRow> rows_;
};

class OfflineRecordingCardView : public QWidget {
public:
    struct Actions {
        std::function<void(UUID)> queue;
        std::function<void(UUID)> unqueue;
        std::function<void(UUID)> deleteHere;  // opens the confirmation
    };
    OfflineRecordingCardView(Actions actions, const CopyTable* copy, std::string locale, QWidget* parent = nullptr);
    void render(const RecordingManifest& recording, double elapsedSeconds);
    ui::OrvanButton* firstButton() const { return first_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions actions_;
    const CopyTable* copy_;
    std::string locale_;
    std::optional<RecordingManifest> recording_;
    ui::TextView* title_;
    QWidget* tagHolder_;
    ui::TextView* facts_;
    ui::OrvanButton* first_;
    ui::OrvanButton* delete_;
};

class OfflineRecordingsSection : public QWidget {
public:
    struct Actions {
        std::function<void(UUID)> open;  // the recording's page, transcript tab
        std::function<void(UUID)> queue;
        std::function<void(UUID)> retry;
    };
    OfflineRecordingsSection(Actions actions, const CopyTable* copy, std::string locale, QWidget* parent = nullptr);
    void render(const std::vector<RecordingManifest>& recordings, const std::optional<UUID>& sendingID,
                const std::function<double(const RecordingManifest&)>& elapsedSeconds);
    ui::TextView* headerCount() const { return count_; }

private:
    Actions actions_;
    const CopyTable* copy_;
    std::string locale_;
    ui::TextView* count_;
    QVBoxLayout* rows_;
};

class ShareRecordingPanel : public QWidget {
public:
    ShareRecordingPanel(ShareRecordingModel& model, const CopyTable* copy, QWidget* parent = nullptr);
    void render();
    ui::OrvanButton* createButton() const { return create_; }
    ui::OrvanButton* copyButton() const { return copy_; }
    ui::TextView* errorView() const { return error_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShareRecordingModel& model_;
    const CopyTable* table_;
    ui::TextView* statusTitle_;
    ui::TextView* statusText_;
    QWidget* linkOnRow_;
    QWidget* linkOffRow_;
    ui::OrvanButton* create_;
    ui::TextView* caption_;
    QWidget* translations_;
    ui::OrvanSegments* format_;
    ui::TextView* readingText_;
    ui::OrvanButton* copy_;
    ui::OrvanButton* download_;
    ui::TextView* error_;
    std::vector<QWidget*> checks_;
    Observable::Subscription changed_;
};

}  // namespace orvan
