/*
 * Reads the controller's state of a recording for a screen and opens a chat about it. stateTagOf
 * and localOf are plain reads at the moment of the call. startChatAbout waits for a session in a
 * task, then either moves the window to the chat or hands over a notice, which a caller can pass
 * on to a RefusalLine's teller.
 */
#include "recordings/detail/DetailScreenModels.h"

#include <utility>

#include "base/async/Spawn.h"
#include "recordings/controller/RecordingOperations.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/screens/RecordingRowModel.h"
#include "windows/scene/MainNavigation.h"

namespace orvan {

StateTag stateTagOf(const RecordingsShown& model, const MeetingLibraryEntry& entry, const CopyTable* copy) {
    const StateTagLook look = entryStateTag(model, entry);
    return {.text = look.text(copy), .tone = look.tone, .dot = look.dot, .pulse = look.pulse};
}

const RecordingManifest* localOf(const RecordingsShown& model, const std::optional<UUID>& id) {
    if (!id) return nullptr;
    for (const RecordingManifest& m : *model.recordings())
        if (m.id == *id) return &m;
    return nullptr;
}

void startChatAbout(std::shared_ptr<RecordingOperations> operations, std::shared_ptr<RecordingsShown> shown,
                    Executor& main, MainNavigation& navigation, UUID serverID,
                    std::function<void(MainNavigation& navigation, const std::string& session)> open,
                    std::function<void(const std::string& notice)> refused) {
    MainNavigation* nav = &navigation;
    // The task holds the controller; the window outlives a click's task only while it is open, so the
    // navigation is reached through the scene it belongs to.
    std::weak_ptr<WindowScene> scene = navigation.scene();
    // A navigation with no scene from the start looks like one whose window has closed, so the
    // state before the wait is kept to tell them apart.
    const bool sceneKnown = !scene.expired();
    // The lambda captures nothing: arguments move into the coroutine's frame, while captures would
    // go with the temporary lambda at the end of this statement.
    spawn(main,
          [](std::shared_ptr<RecordingOperations> operations, std::shared_ptr<RecordingsShown> shown, UUID id,
             decltype(open) open, MainNavigation* nav, std::weak_ptr<WindowScene> scene, bool sceneKnown,
             std::function<void(const std::string&)> refused) -> Task<void> {
              const std::optional<std::string> session = co_await operations->chatAboutRecording(id);
              if (sceneKnown && scene.expired()) co_return;
              if (!session) {
                  // Held by value, so the text does not depend on the controller's notice, which
                  // is cleared below.
                  if (const std::optional<std::string> notice = shown->notice().get(); notice && refused) {
                      refused(*notice);
                      shown->clearNotice();  // seen where it was asked for
                  }
                  co_return;
              }
              nav->setSection(MainNavigation::Section::chat);
              nav->setOverlay(std::nullopt);
              if (open) open(*nav, *session);
          }(std::move(operations), std::move(shown), serverID, std::move(open), nav, std::move(scene), sceneKnown,
                                                              std::move(refused)));
}

std::function<bool(const std::string&)> RefusalLine::teller() {
    // `this` is touched only after the weak pointer is tested. That pointer guards an int, not the
    // line, so the teller belongs on the thread that destroys the line.
    return [this, alive = std::weak_ptr<int>(alive_)](const std::string& notice) {
        if (!alive.lock()) return false;
        text_.publish(notice);
        return true;
    };
}

}  // namespace orvan
