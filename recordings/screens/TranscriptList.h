#pragma once

// The scrolling list of one recording's passages (PassageView.h), with the live draft line under them; it can
// keep the newest passage in view as passages arrive.
//
// objectNames: "transcriptList", "draft".

#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "recordings/screens/TranscriptListModel.h"

class QScrollArea;

namespace orvan {

struct RecordingsScreens;
struct TranscriptWindow;

namespace ui {
class LazyList;
class OnScreen;
class TextView;
}  // namespace ui

class TranscriptList : public QWidget {
public:
    struct Options {
        bool showTranslation = false;
        bool follow = false;
        bool live = false;
        std::optional<UUID> recordingID;  // the recording on the service: passages offer Play and Rename
    };

    TranscriptList(RecordingsScreens& screens, Options options, QWidget* parent = nullptr);
    ~TranscriptList() override;

    // Shows what the window holds now (none: an empty list). The first call sets what later calls compare with.
    void setWindow(const TranscriptWindow* window);
    void setShowTranslation(bool show) { model_.setShowTranslation(show); }
    void setFollow(bool follow) { options_.follow = follow; }
    bool follows() const { return options_.follow; }
    // While following, the person scrolling away from the newest passage turns following off, and scrolling
    // back to the end turns it on again; `changed` hears each turn.
    void onFollowChanged(std::function<void(bool following)> changed) { followChanged_ = std::move(changed); }
    // Scrolls to the newest passage (or the draft line) now.
    void scrollToNewest();

    const std::vector<std::string>& speakerOrder() const { return model_.speakers(); }
    const std::vector<std::string>& keys() const;
    QScrollArea* scrollArea() const { return scroll_; }
    ui::LazyList* rows() const { return list_; }
    // The draft line under the passages (hidden while there is none).
    QWidget* draftRow() const { return draftRow_; }
    // The row last scrolled to, and how many scrolls were asked for (a request without a target counts too).
    const std::optional<std::string>& lastScrollTarget() const { return lastTarget_; }
    int scrollRequests() const { return scrollRequests_; }

private:
    QWidget* makeRow(std::size_t index);
    void updateRow(QWidget* row, std::size_t index);
    void showDraft();
    // The list came on screen or went off it: a draft that waited is shown, and followed, before the first paint.
    void seenChanged();
    void scrollToNewest(bool animated);
    // The person moved the scroll bar (a wheel, a drag, a key): following follows where it went.
    void scrolledByPerson();
    bool draftShown() const;

    RecordingsScreens& screens_;
    Options options_;
    TranscriptListModel model_;
    QWidget* draftRow_;
    ui::TextView* draftText_;
    QScrollArea* scroll_;
    ui::LazyList* list_;
    ui::OnScreen* onScreen_ = nullptr;  // a child: whether the list can be seen
    bool draftBehind_ = false;          // the draft changed while the list could not be seen
    std::optional<std::string> lastTarget_;
    int scrollRequests_ = 0;
    std::function<void(bool)> followChanged_;
    Observable::Subscription rowsWatch_;
    static constexpr int kBottomPadding = 14;
};

}  // namespace orvan
