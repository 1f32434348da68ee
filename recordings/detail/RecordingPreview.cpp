#include "recordings/detail/RecordingPreview.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "recordings/controller/RecordingsModel.h"
#include "recordings/detail/DeliveryCard.h"
#include "recordings/detail/DetailModels.h"
#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/DetailWidgets.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/RecordingsScreens.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"

namespace orvan {

using namespace detailwidgets;
using ui::q;

RecordingPreview::RecordingPreview(const RecordingDetailDeps& deps, MeetingLibraryEntry entry,
                                   MainNavigation& navigation, QWidget* parent)
    : QWidget(parent), deps_(deps), entry_(std::move(entry)), navigation_(navigation) {
    setObjectName("recordingPreview");
    ui::adoptHooks(this, deps_.hooks);
    auto* outer = vcol(0, this);
    auto* content = new QWidget;
    auto* column = vcol(12, content);
    column->setContentsMargins(20, 20, 20, 20);
    auto* header = vcol(3);
    auto* title = text(entry_.title, 15, OrvanColor::textPrimary, 2, QFont::DemiBold);
    title->setObjectName("previewTitle");
    header->addWidget(title);
    metaRow_ = hrow(4);
    meta_ = text({}, 12, OrvanColor::textTertiary, 1);
    meta_->setObjectName("previewMeta");
    metaRow_->addWidget(meta_);
    metaRow_->addStretch(1);
    header->addLayout(metaRow_);
    column->addLayout(header);

    auto* buttons = hrow(6);
    const UUID pageID = entry_.id();
    auto* open = button(DetailTexts::open, OrvanButtonKind::secondary, 28, 13, [this, pageID] {
        navigation_.setPage(MainNavigation::Page::recordingPage(pageID, MainNavigation::RecordingTab::transcript));
    });
    open->setObjectName("previewOpen");
    auto* actions = button(DetailTexts::actionsTab, OrvanButtonKind::quiet, 28, 13, [this, pageID] {
        navigation_.setPage(MainNavigation::Page::recordingPage(pageID, MainNavigation::RecordingTab::actions));
    });
    actions->setObjectName("previewActions");
    buttons->addWidget(open);
    buttons->addWidget(actions);
    if (entry_.serverID) {
        const UUID serverID = *entry_.serverID;
        ui::TextView* notice = chatNoticeLine();
        auto* chat = button(DetailTexts::chatAbout, OrvanButtonKind::quiet, 28, 13,
                            [this, serverID, notice] { startChatShowingNotice(deps_, navigation_, serverID, notice); });
        chat->setObjectName("previewChat");
        buttons->addWidget(chat);
        buttons->addStretch(1);
        column->addLayout(buttons);
        column->addWidget(notice);
    } else {
        buttons->addStretch(1);
        column->addLayout(buttons);
    }

    card_ = new DeliveryCard(*deps_.model, entry_, true, deps_.copy, *deps_.main, deps_.deliveryFacts);
    column->addWidget(card_);

    auto* facts = vcol(6);
    facts->setContentsMargins(2, 0, 2, 0);
    auto factRow = [&](const char* label, ui::TextView*& value) {
        auto* row = new QWidget;
        auto* r = hrow(12, row);
        r->addWidget(text(label, 12.5, OrvanColor::textTertiary, 1));
        r->addStretch(1);
        value = text({}, 12.5, OrvanColor::textPrimary, 1);
        r->addWidget(value);
        facts->addWidget(row);
        return row;
    };
    factRow(DetailTexts::audio, storage_);
    storage_->setObjectName("previewStorage");
    languageRow_ = factRow(DetailTexts::language, languages_);
    languages_->setObjectName("previewLanguages");
    column->addLayout(facts);
    column->addStretch(1);
    outer->addWidget(scrollArea(content));

    watch_ = watchRecordings(
        *deps_.model, [this] { render(); }, ShowsTime::no);
    render();
}

void RecordingPreview::render() {
    RecordingsModel& model = *deps_.model;
    meta_->setText(q(previewMeta(entry_, deps_.locale)));
    // The tag follows the controller's state of the entry now.
    MeetingLibraryEntry current = entry_;
    for (const MeetingLibraryEntry& e : model.libraryEntries())
        if (e.id() == entry_.id()) current = e;
    showStateTag(model, current, deps_.copy, tag_, *metaRow_, 1);
    // The card follows the same entry: its service id (a recording sent again gets a new one) and its state.
    card_->setEntry(current);
    const RecordingManifest* local = localOf(model, entry_.localID);
    storage_->setText(
        q(previewStorage(local, local && model.audioWaitsHere(*local), local ? model.uploadProgress(*local) : 0)));
    std::optional<std::string> languages;
    if (current.serverID)
        if (const std::shared_ptr<ServerLibrary>& library = *model.library())
            if (auto w = library->windows().find(*current.serverID); w != library->windows().end())
                languages = previewLanguages(w->second.segments);
    languageRow_->setVisible(languages.has_value());
    if (languages) languages_->setText(q(*languages));
}

}  // namespace orvan
