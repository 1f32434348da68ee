/*
 * Builds the preview's widgets once, in the constructor, and from then on changes only their
 * contents. Each part that can change is filled once by hand from an observable value of the
 * model, then again by an observer kept in watch_. The title, the page id behind Open and Actions,
 * and whether there is a chat button are read from the entry at construction and stay as they
 * were. Open and Actions set the page on the navigation, while the chat button goes through the
 * model, which tells a refusal in the notice line.
 */
#include "recordings/detail/RecordingPreview.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "recordings/detail/DeliveryCard.h"
#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/DetailWidgets.h"
#include "ui/design/ViewKit.h"
#include "recordings/detail/RecordingPreviewModel.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"

namespace orvan {

using namespace detailwidgets;
using namespace ui::kit;
using ui::q;

// The navigation is held by reference and used at every click, so it must outlive the preview;
// deps is copied.
RecordingPreview::RecordingPreview(const RecordingDetailDeps& deps, MeetingLibraryEntry entry,
                                   MainNavigation& navigation, QWidget* parent)
    : QWidget(parent), deps_(deps), navigation_(navigation) {
    setObjectName("recordingPreview");
    ui::adoptHooks(this, deps_.hooks);
    // Made before any widget, since the title, the buttons, the card and the observers below all
    // read from it.
    model_ = std::make_unique<RecordingPreviewModel>(std::move(entry), RecordingPreviewModel::Options{
                                                                           .shown = deps_.shown,
                                                                           .operations = deps_.operations,
                                                                           .facts = deps_.facts,
                                                                           .main = deps_.main,
                                                                           .locale = deps_.locale,
                                                                           .copy = deps_.copy,
                                                                           .deliveryFacts = deps_.deliveryFacts,
                                                                           .openChat = deps_.openChat.function(),
                                                                       });
    // Refers to the model's own entry, which its refresh never replaces: newer states of the entry
    // reach the preview through the observable values, not through this reference.
    const MeetingLibraryEntry& shown = model_->entry();
    auto* outer = vcol(0, this);
    auto* content = new QWidget;
    auto* column = vcol(12, content);
    column->setContentsMargins(20, 20, 20, 20);
    auto* header = vcol(3);
    auto* title = text(shown.title, 15, OrvanColor::textPrimary, 2, QFont::DemiBold);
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
    // Taken by value into both click handlers, which run long after this constructor's locals are
    // gone.
    const UUID pageID = shown.id();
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
    // A chat needs the recording's id on the service. An entry without one gets neither the button
    // nor the notice line, and neither is added if the entry gets an id while this preview stands.
    if (shown.serverID) {
        // Made ahead of the button so that its subscription is in place before a click, but added
        // to the column only after the button row, so a refusal shows beneath the buttons.
        ui::TextView* notice = chatNoticeLine();
        watch_.push_back(followNotice(notice, model_->chatNotice()));
        auto* chat =
            button(DetailTexts::chatAbout, OrvanButtonKind::quiet, 28, 13, [this] { model_->chatAbout(navigation_); });
        chat->setObjectName("previewChat");
        buttons->addWidget(chat);
        buttons->addStretch(1);
        column->addLayout(buttons);
        column->addWidget(notice);
    } else {
        buttons->addStretch(1);
        column->addLayout(buttons);
    }

    card_ = new DeliveryCard(model_->delivery(), true, deps_.copy);
    column->addWidget(card_);

    auto* facts = vcol(6);
    facts->setContentsMargins(2, 0, 2, 0);
    // Hands the value's text view back through the reference and returns the whole row, so that a
    // caller can hide the label together with its value. Only the language row needs that; the
    // audio row stays visible.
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

    meta_->setText(q(model_->meta().get()));
    watch_.push_back(model_->meta().observe([this] { meta_->setText(q(model_->meta().get())); }));
    // The first call draws the tag as the model's constructor left it; the observer then covers
    // later changes.
    showTag();
    watch_.push_back(model_->tag().observe([this] { showTag(); }));
    const auto showStorage = [this] { storage_->setText(q(model_->storage().get())); };
    showStorage();
    watch_.push_back(model_->storage().observe(showStorage));
    // Without languages the whole row goes, label included. The old text stays in the hidden view
    // and is replaced before it can be seen again, as a new value sets visibility and text in the
    // same call.
    const auto showLanguages = [this] {
        const std::optional<std::string>& languages = model_->languages().get();
        languageRow_->setVisible(languages.has_value());
        if (languages) languages_->setText(q(*languages));
    };
    showLanguages();
    watch_.push_back(model_->languages().observe(showLanguages));
}

// Ends the subscriptions while every member is still whole, so no observer can reach the model or
// a text view during teardown. The child widgets go later still, in the QWidget destructor.
RecordingPreview::~RecordingPreview() { watch_.clear(); }

// Place 1 in the row is right after the date line at 0 and ahead of the stretch, which keeps the
// tag beside the date.
void RecordingPreview::showTag() { showStateTag(model_->tag().get(), tag_, *metaRow_, 1); }

}  // namespace orvan
