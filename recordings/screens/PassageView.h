#pragma once

// One passage of a transcript: the speaker and the time in a narrow column, the text and its first translation
// beside them, and a menu to play it from this computer's audio, copy it or rename its speaker.
//
// objectNames: "passage:<segment id>", "speaker", "time", "passageText", "translation", "translationHeader",
// "translationText"; the rename alert "renameSpeaker" with "speakerName", "renameButton".

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "recordings/screens/PassageActions.h"
#include "recordings/service/LibraryRecords.h"

class QMenu;

namespace orvan {

struct RecordingsScreens;

namespace ui {
class SelectableText;
class TextView;
}  // namespace ui

class PassageView : public QWidget {
public:
    PassageView(RecordingsScreens& screens, const ServerSegment& segment, const std::vector<std::string>& speakers,
                bool showTranslation, std::optional<UUID> recordingID, QWidget* parent = nullptr);

    // Shows another state of the same passage.
    void set(const ServerSegment& segment, const std::vector<std::string>& speakers, bool showTranslation);
    const ServerSegment& segment() const { return segment_; }

    // The menu as it opens now (the caller owns it).
    QMenu* makeMenu();
    // Puts the passage's text on the clipboard.
    void copyText();
    // Opens the rename alert (window-modal, opened without a nested loop); its answer sends the name.
    void askForSpeakerName();
    QDialog* renameAlert() const { return alert_; }
    // What the alert's "Rename" does with the name typed.
    void renameTo(const std::string& field);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Where the passage's text column starts: the 76-point speaker column and 12 points between.
    static constexpr int kTextColumn = 88;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();

    PassageActions actions_;
    ServerSegment segment_;
    ui::TextView* speaker_;
    ui::TextView* time_;
    ui::SelectableText* text_;
    QWidget* translation_ = nullptr;  // made once a translation shows
    ui::TextView* translationHeader_ = nullptr;
    ui::SelectableText* translationText_ = nullptr;
    QPointer<QDialog> alert_;
};

}  // namespace orvan
