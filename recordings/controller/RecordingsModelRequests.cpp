// The controller's own requests to the recordings service and the account backend, each handed to the
// collaborator that makes it: one recording's GET, renaming and the chat link, meeting translation, public
// links and chat about a recording.

#include "recordings/controller/ControllerRequests.h"
#include "recordings/controller/MeetingTranslation.h"
#include "recordings/controller/PublicLinks.h"
#include "recordings/controller/RecordingChatOpener.h"
#include "recordings/controller/RecordingsModel.h"

namespace orvan {

// loadDeliverySteps sends its recording path through here with {"tail", "1"} as the query, which
// goes out as "?tail=1". It gets nullopt without a sign-in, when nothing is asked, and on a 500
// even if the body would decode.
Task<std::optional<Bytes>> RecordingsModel::authorizedRequest(std::string path,
                                                              std::map<std::string, std::string> query) const {
    // The task is handed back without being awaited, so this method has no coroutine frame of its
    // own. Both arguments are moved out of it before it returns.
    return requests_->authorizedRequest(std::move(path), std::move(query));
}

Task<bool> RecordingsModel::rename(UUID id, std::string title) { return requests_->rename(id, std::move(title)); }

Task<void> RecordingsModel::renamedOnAccount(UUID serverID, std::string title) {
    return requests_->renamedOnAccount(serverID, std::move(title));
}

// Worked out from the grant held at the moment of the call, so the key follows a change of grant.
// Signed in, it reads like "user-1|workspace-1".
std::optional<std::string> RecordingsModel::accountKey() const { return ControllerRequests::accountKey(grant_.get()); }

namespace {

// Takes the task by value so that the coroutine frame owns it across the wait. The caller passes a
// temporary, and a reference to it would dangle once the caller returned.
Task<RecordingsModel::TranslationDefaults> defaultsOf(Task<MeetingTranslation::Defaults> reading) {
    const MeetingTranslation::Defaults read = co_await std::move(reading);
    co_return RecordingsModel::TranslationDefaults{read.enabled, read.targetLanguage};
}

}  // namespace

Task<RecordingsModel::TranslationDefaults> RecordingsModel::loadMeetingSettings() {
    return defaultsOf(translation_->loadMeetingSettings());
}

Task<void> RecordingsModel::saveTranslationSettings(bool enabled, std::string targetLanguage) {
    return translation_->saveTranslationSettings(enabled, std::move(targetLanguage));
}

Task<bool> RecordingsModel::saveTranslationDefaults(bool enabled, std::string targetLanguage) {
    return translation_->saveTranslationDefaults(enabled, std::move(targetLanguage));
}

Task<bool> RecordingsModel::translate(UUID id, std::string target, bool makeDefault) {
    return translation_->translate(id, std::move(target), makeDefault);
}

std::optional<std::string> RecordingsModel::translationModel() const { return translation_->translationModel(); }

Task<std::optional<MeetingPublicLink>> RecordingsModel::loadPublicLink(UUID recording) const {
    return publicLinks_->loadPublicLink(recording);
}

// Unlike loadPublicLink there is no empty result, so a failure can reach the caller only as an
// exception, which publicLinkErrorText puts into words.
Task<MeetingPublicLink> RecordingsModel::createPublicLink(UUID recording) const {
    return publicLinks_->createPublicLink(recording);
}

Task<void> RecordingsModel::turnOffPublicLink(UUID recording) const {
    return publicLinks_->turnOffPublicLink(recording);
}

// Answers at once, without a task, so the token's characters need to live only for this call.
std::optional<std::string> RecordingsModel::publicLinkURL(std::string_view token) const {
    return publicLinks_->publicLinkURL(token);
}

// Belongs to RecordingOperations and calls PublicLinks statically, so it reads nothing from
// publicLinks_.
std::string RecordingOperations::publicLinkErrorText(std::exception_ptr error, bool creating) {
    return PublicLinks::publicLinkErrorText(std::move(error), creating);
}

Task<std::optional<std::string>> RecordingsModel::chatAboutRecording(UUID recording) {
    return chatOpener_->chatAbout(recording);
}

}  // namespace orvan
