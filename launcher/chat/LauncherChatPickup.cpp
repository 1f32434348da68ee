#include "launcher/chat/LauncherChatPickup.h"

#include <algorithm>
#include <utility>

#include "base/Error.h"
#include "base/LocaleTexts.h"
#include "base/Text.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Cancellation.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "os/paths/AppPaths.h"
#include "windows/settings/IntegrationSwitches.h"

namespace orvan {

namespace {

bool holdsFile(const ChatContextModel& model, const UUID& id) {
    const auto& files = model.files();
    return std::any_of(files.begin(), files.end(), [&](const ChatAttachment& a) { return a.id == id; });
}

bool isText(LauncherPickup::Kind kind) {
    return kind == LauncherPickup::Kind::selection || kind == LauncherPickup::Kind::copiedText;
}

}  // namespace

std::shared_ptr<LauncherChatPickup> LauncherChatPickup::create(Options options) {
    return std::shared_ptr<LauncherChatPickup>(new LauncherChatPickup(std::move(options)));
}

LauncherChatPickup::LauncherChatPickup(Options options) : options_(std::move(options)) {
    if (options_.main == nullptr) options_.main = &RunLoop::main();
    if (options_.work == nullptr) options_.work = &blockingExecutor();
    if (options_.defaults == nullptr) options_.defaults = &UserDefaults::standard();
    if (!options_.loadImage) {
        options_.loadImage = [](const Bytes& data) {
            return loadImageAttachment(data, AppPaths::shared().temporary());
        };
    }
}

LauncherChatPickup::~LauncherChatPickup() {
    if (reading_) reading_->task.cancel();
}

void LauncherChatPickup::setChip(std::optional<Chip> chip) {
    if (chip == chip_) return;
    chip_ = std::move(chip);
    changed_.notify();
}

void LauncherChatPickup::clear() {
    if (reading_) reading_->task.cancel();
    reading_.reset();
    setChip(std::nullopt);
}

void LauncherChatPickup::detach(ChatContextModel& model) {
    if (chip_) model.removeFiles(chip_->attachment.id);
    clear();
}

std::optional<LauncherChatPickup::Chip> LauncherChatPickup::chip(const ChatContextModel& model) const {
    if (!chip_ || !holdsFile(model, chip_->attachment.id)) return std::nullopt;
    return chip_;
}

void LauncherChatPickup::refresh(const PickupSnapshot& snapshot, const std::shared_ptr<ChatContextModel>& model) {
    // Does the current chip still hold?
    bool holds = chip_ ? holdsFile(*model, chip_->attachment.id) : reading_.has_value();
    if (!holds) clear();

    const bool fresh = model->isBlank() && !model->hasSession();
    bool heldBack = model->readingFiles() || choseElsewhere_ == model->generation();
    for (const ChatAttachment& file : model->files()) {
        if (!chip_ || file.id != chip_->attachment.id) heldBack = true;
    }

    const std::optional<LauncherPickup::Source> source = LauncherPickup::source(
        LauncherPickup::Capture::of(snapshot), integrationEnabled(*options_.defaults, integrations::selection),
        integrationEnabled(*options_.defaults, integrations::clipboard));

    if (!holds) rules_.attached.reset();
    if (!fresh) return;

    std::optional<LauncherPickup::Source> usable = source;
    if (usable && rules_.isConsumed(usable->identity)) usable.reset();

    if (rules_.attached) {
        if (source && source->identity == rules_.attached->identity) return;
        rules_.attached = usable;
        detach(*model);
        if (usable) makeChip(*usable, snapshot, model);
        return;
    }
    if (heldBack || !usable) return;
    rules_.attached = usable;
    makeChip(*usable, snapshot, model);
}

void LauncherChatPickup::makeChip(const LauncherPickup::Source& source, const PickupSnapshot& snapshot,
                                  const std::shared_ptr<ChatContextModel>& model) {
    if (isText(source.kind)) {
        if (!snapshot.selectedText) {
            rules_.attached.reset();
            return;
        }
        const std::string detail =
            groupedInteger(static_cast<std::int64_t>(source.characters), options_.locale) + " chars";
        // Text that is not valid UTF-8 could not be sent: its broken sequences become replacement characters.
        std::string text = text::graphemePrefix(text::sanitizeUTF8(*snapshot.selectedText), textLimit);
        std::vector<UUID> before;
        for (const ChatAttachment& file : model->files()) before.push_back(file.id);

        const bool copied = source.kind == LauncherPickup::Kind::copiedText;
        model->attachSelection(std::move(text), copied ? std::string("Clipboard.txt")
                                                       : "Selection from " + source.app.value_or("the app") + ".txt");

        const auto& files = model->files();
        const auto added = std::find_if(files.begin(), files.end(), [&](const ChatAttachment& a) {
            return std::find(before.begin(), before.end(), a.id) == before.end();
        });
        if (added == files.end()) {
            rules_.attached.reset();
            return;
        }
        setChip(Chip{source.kind, (copied ? "Copied " : "Selected ") + detail, source.app, nullptr, *added});
        return;
    }

    if (!snapshot.image) {
        rules_.attached.reset();
        return;
    }
    if (reading_) reading_->task.cancel();
    TaskHandle<void> task = spawn(*options_.main, readImage(weak_from_this(), model, snapshot.image->data, source,
                                                            model->generation(), options_.loadImage, options_.work));
    reading_ = Reading{source.identity, std::move(task)};
}

Task<void> LauncherChatPickup::readImage(std::weak_ptr<LauncherChatPickup> weakPickup,
                                         std::weak_ptr<ChatContextModel> weakModel, Bytes data,
                                         LauncherPickup::Source source, UUID generation, ImageLoader load,
                                         Executor* work) {
    std::optional<PickupImage> image;
    try {  // a catch of its own: a cancellation ends the pickup quietly
        image = co_await offload(*work, [load = std::move(load), data = std::move(data)] { return load(data); });
    } catch (const CancellationError&) {
        co_return;
    } catch (const std::exception&) {
        image.reset();  // a failed read is no result
    }
    const bool cancelled = co_await isCancelled();
    const auto pickup = weakPickup.lock();
    const auto model = weakModel.lock();
    if (!pickup || !model || cancelled) co_return;
    if (!pickup->reading_ || pickup->reading_->identity != source.identity) co_return;
    pickup->reading_.reset();

    if (image && model->generation() == generation && model->isBlank() && !model->isRunning()) {
        model->appendFile(image->attachment);
        const bool area = source.kind == LauncherPickup::Kind::screenArea;
        pickup->setChip(Chip{source.kind, area ? "Screen area" : "Copied image", source.app,
                             std::move(image->thumbnail), image->attachment});
    } else {
        pickup->rules_.attached.reset();
    }
}

void LauncherChatPickup::noteSent(const ChatContextModel& model) {
    if (!chip_ || holdsFile(model, chip_->attachment.id)) return;
    if (model.isBlank()) return;
    rules_.consume();
    setChip(std::nullopt);
}

void LauncherChatPickup::dismiss(ChatContextModel& model) {
    detach(model);
    rules_.consume();
}

void LauncherChatPickup::markChoseElsewhere(ChatContextModel& model) {
    choseElsewhere_ = model.generation();
    if (!chip_ && !reading_) return;
    detach(model);
    rules_.attached.reset();
}

}  // namespace orvan
