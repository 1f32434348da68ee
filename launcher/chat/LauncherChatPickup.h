#pragma once

// The launcher chat's automatic context chip: applies the pickup rules (LauncherPickup) to a chat model,
// puts the picked-up text or image into the model's composed files, publishes the chip the new-chat screen
// shows, reads images off the main thread, and takes the chip back when the context no longer applies.
// One per process, owned by the composition root; main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Spawn.h"
#include "launcher/chat/ChatContextModel.h"
#include "launcher/chat/LauncherPickup.h"
#include "launcher/chat/PickupImage.h"

namespace orvan {

class UserDefaults;

class LauncherChatPickup : public std::enable_shared_from_this<LauncherChatPickup> {
public:
    // The most characters of a picked-up text that go into the attachment.
    static constexpr std::size_t textLimit = 200'000;

    struct Chip {
        LauncherPickup::Kind kind = LauncherPickup::Kind::selection;
        std::string title;
        std::optional<std::string> app;
        std::shared_ptr<const PickupThumbnail> thumbnail;  // compared as objects
        ChatAttachment attachment;                         // compared by id

        bool operator==(const Chip& other) const {
            return kind == other.kind && title == other.title && app == other.app && thumbnail == other.thumbnail &&
                   attachment.id == other.attachment.id;
        }
    };

    // Reads an image off the main thread; none when it cannot be read.
    using ImageLoader = std::function<std::optional<PickupImage>(const Bytes&)>;

    struct Options {
        Executor* main = nullptr;          // the main loop (tasks touching the pickup run there)
        Executor* work = nullptr;          // where image reads run (blocking work)
        UserDefaults* defaults = nullptr;  // the integration switches
        std::string locale;                // for the count in the chip's title
        ImageLoader loadImage;             // by default loadImageAttachment into AppPaths' temporary folder
    };

    static std::shared_ptr<LauncherChatPickup> create(Options options);
    ~LauncherChatPickup();

    // When the chat tab shows and whenever the launcher's session tick changes: attaches, keeps, replaces or
    // drops the chip.
    void refresh(const PickupSnapshot& snapshot, const std::shared_ptr<ChatContextModel>& model);
    // The chip while its attachment is still among the model's files.
    std::optional<Chip> chip(const ChatContextModel& model) const;
    // Right after the chat tab handed a message to the model.
    void noteSent(const ChatContextModel& model);
    // The chip's remove control: its attachment leaves the chat and its context is never picked up again.
    void dismiss(ChatContextModel& model);
    // The user put context into this chat by another road: no automatic chip until the model's next chat.
    void markChoseElsewhere(ChatContextModel& model);

    const std::optional<Chip>& currentChip() const { return chip_; }
    const LauncherPickup& rules() const { return rules_; }
    bool isReading() const { return reading_.has_value(); }

    // Called after every change of the chip.
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) {
        return changed_.observe(std::move(callback));
    }

private:
    struct Reading {
        std::string identity;
        TaskHandle<void> task;
    };

    explicit LauncherChatPickup(Options options);

    void setChip(std::optional<Chip> chip);
    void clear();
    void detach(ChatContextModel& model);
    void makeChip(const LauncherPickup::Source& source, const PickupSnapshot& snapshot,
                  const std::shared_ptr<ChatContextModel>& model);
    static Task<void> readImage(std::weak_ptr<LauncherChatPickup> pickup, std::weak_ptr<ChatContextModel> model,
                                Bytes data, LauncherPickup::Source source, UUID generation, ImageLoader load,
                                Executor* work);

    Options options_;
    std::optional<Chip> chip_;
    LauncherPickup rules_;
    std::optional<Reading> reading_;
    std::optional<UUID> choseElsewhere_;
    Observable changed_;
};

}  // namespace orvan
