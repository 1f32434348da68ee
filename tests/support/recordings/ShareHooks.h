#pragma once

// The share panel's hooks over fixed answers, for tests and pictures: a recording on the account titled "Weekly
// product sync", its public link on or off, no stored options, no transcript to export, and every action answered
// at once without effect.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/UUID.h"
#include "base/async/Task.h"
#include "recordings/dialogs/ShareRecordingModel.h"

namespace orvan::testing {

inline ShareRecordingModel::Hooks fixedShareHooks(bool linkOn, const CopyTable* copy = nullptr) {
    ShareRecordingModel::Hooks h;
    h.serverID = [] { return std::optional<UUID>(UUID::random()); };
    h.title = [] { return std::string("Weekly product sync"); };
    h.accountKey = [] { return std::optional<std::string>(); };
    h.loadOptions = [](const std::string&) { return RecordingShareOptions{}; };
    h.saveOptions = [](const RecordingShareOptions&, const std::string&) {};
    h.loadLink = [linkOn](UUID) -> Task<std::optional<MeetingPublicLink>> {
        MeetingPublicLink link;
        link.active = linkOn;
        link.token = "abcdefghijklmnopqrstuvwxyz0123456789";
        co_return link;
    };
    h.createLink = [](UUID) -> Task<MeetingPublicLink> { co_return MeetingPublicLink{}; };
    h.turnOffLink = [](UUID) -> Task<void> { co_return; };
    h.linkURL = [](std::string_view t) {
        return std::optional<std::string>("https://orvan.test/v1/public/" + std::string(t));
    };
    h.linkErrorText = [](std::exception_ptr, bool) { return std::string("The link didn't change. Try again."); };
    h.openTranscript = [](UUID) -> const TranscriptWindow* { return nullptr; };
    h.completeTranscript = [](UUID) -> std::optional<Task<TranscriptWindow>> { return std::nullopt; };
    h.copyText = [](const std::string&) {};
    h.confirm = [](const std::string&, bool) {};
    h.chooseSaveLocation = [](std::string) -> Task<std::optional<std::filesystem::path>> { co_return std::nullopt; };
    h.writeFile = [](std::filesystem::path, std::string) -> Task<bool> { co_return true; };
    h.close = [] {};
    h.copy = copy;
    return h;
}

}  // namespace orvan::testing
