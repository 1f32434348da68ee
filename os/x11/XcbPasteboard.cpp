#include "os/x11/XcbPasteboard.h"

#include <unistd.h>

#include <algorithm>

#include "base/async/RunLoop.h"

namespace orvan {

namespace {

const Logger& logger() {
    static const Logger logger = log::category("clipboard");
    return logger;
}

}  // namespace

struct XcbPasteboard::Held {
    ClipboardReading contents;
    std::int64_t count = 0;
    std::uint64_t writes = 0;  // own writes so far: the barrier the readings must have passed
};

XcbPasteboard::XcbPasteboard(RunLoop& loop, Pasteboard& writer, std::optional<std::string> display,
                             std::optional<std::int32_t> ownProcess, XcbClipboardReader::Limits limits)
    : writer_(writer), held_(std::make_shared<Held>()) {
    std::weak_ptr<Held> weak = held_;
    ExecutorRef main = loop.ref();
    reader_ = XcbClipboardReader::start(
        std::move(display), ownProcess.value_or(static_cast<std::int32_t>(::getpid())),
        [main, self = this, weak](ClipboardReading reading) {
            main.post([self, weak, reading = std::move(reading)]() mutable {
                if (weak.lock()) self->take(std::move(reading));
            });
        },
        [] { logger().error("the X server offers no XFixes: other programs' copies are not seen"); }, limits);
}

XcbPasteboard::XcbPasteboard(RunLoop& loop, std::unique_ptr<Pasteboard> writer) : XcbPasteboard(loop, *writer) {
    ownedWriter_ = std::move(writer);
}

XcbPasteboard::~XcbPasteboard() {
    reader_.reset();  // the thread ends before the held state goes
    held_.reset();
}

void XcbPasteboard::take(ClipboardReading reading) {
    Held& held = *held_;
    if (reading.barrier != held.writes) return;  // begun before an own write
    // This app's own contents read back (a write whose owner change came late): no change.
    if ((reading.own || !reading.ownerProcess) && reading.types == held.contents.types &&
        reading.data == held.contents.data) {
        return;
    }
    held.contents = std::move(reading);
    ++held.count;
    notifyChanged();
}

std::int64_t XcbPasteboard::changeCount() const { return held_->count; }

std::vector<std::string> XcbPasteboard::types() { return held_->contents.types; }

std::vector<PasteboardItem> XcbPasteboard::items() {
    const ClipboardReading& contents = held_->contents;
    if (contents.types.empty()) return {};
    PasteboardItem item;
    for (const auto& [type, bytes] : contents.data) {
        // A format cut at the size limit is not handed on as if it were whole.
        if (std::find(contents.tooLarge.begin(), contents.tooLarge.end(), type) != contents.tooLarge.end()) continue;
        item.data[type] = bytes;
    }
    return {std::move(item)};
}

std::optional<Bytes> XcbPasteboard::data(std::string_view type) {
    const auto& data = held_->contents.data;
    if (auto it = data.find(std::string(type)); it != data.end()) return it->second;
    return std::nullopt;
}

void XcbPasteboard::wrote(ClipboardReading contents) {
    Held& held = *held_;
    contents.own = true;
    held.contents = std::move(contents);
    ++held.count;
    ++held.writes;
    if (reader_) reader_->barrier(held.writes);
    notifyChanged();
}

void XcbPasteboard::clearContents() {
    writer_.clearContents();
    wrote({});
}

void XcbPasteboard::writeItems(std::vector<PasteboardItem> items) {
    writer_.writeItems(items);
    // The clipboard holds one item: the first one's formats, with the others' added where missing.
    ClipboardReading contents;
    for (const PasteboardItem& item : items) {
        for (const auto& [type, bytes] : item.data) {
            if (contents.data.try_emplace(type, bytes).second) contents.types.push_back(type);
        }
    }
    wrote(std::move(contents));
}

XcbClipboardReader::OwnerWatcher XcbPasteboard::selectionOwnerWatcher() const {
    if (!reader_) return {};
    return reader_->ownerWatcher();
}

}  // namespace orvan
