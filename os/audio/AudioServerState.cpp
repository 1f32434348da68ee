/*
 * Holds the last published picture and the list of listeners behind one mutex, and works out which
 * listeners a new picture concerns. publish() compares old and new for each entry, swaps the
 * picture in, and posts the handlers only after the mutex is free. The list and the listener's
 * Registration share an entry, while a posted task refers to it weakly. The getters return copies,
 * so a caller never holds a reference into the guarded picture.
 */
#include "os/audio/AudioServerState.h"

#include <algorithm>
#include <atomic>

namespace orvan {

struct AudioServerState::Entry {
    AudioProperty property;
    std::string source;
    ExecutorRef queue;
    std::function<void()> handler;
    // Atomic because the posted task reads it on the listener's queue without the mutex.
    std::atomic<bool> removed = false;
};

struct AudioServerState::Shared {
    std::mutex mutex;
    AudioServerSnapshot snapshot;
    std::vector<std::shared_ptr<Entry>> entries;
};

// Holds the state weakly: a listener may outlive its server.
class AudioServerState::Registration final : public AudioListener {
public:
    Registration(std::weak_ptr<Shared> shared, std::shared_ptr<Entry> entry)
        : shared_(std::move(shared)), entry_(std::move(entry)) {}
    void remove() override {
        // Set before the entry leaves the list, so a handler already posted but not yet run is
        // dropped, even when the server's state is gone.
        entry_->removed = true;
        if (auto shared = shared_.lock()) {
            std::lock_guard lock(shared->mutex);
            std::erase(shared->entries, entry_);
        }
    }

private:
    std::weak_ptr<Shared> shared_;
    std::shared_ptr<Entry> entry_;
};

AudioServerState::AudioServerState() : shared_(std::make_shared<Shared>()) {}
AudioServerState::~AudioServerState() = default;

AudioServerSnapshot AudioServerState::snapshot() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->snapshot;
}

// The pointer leads into `snapshot` and lasts only as long as that stays unchanged, so source()
// copies the result while it holds the mutex. For kDefaultMonitor with default sink "usb", the
// match is the monitor whose sink is "usb"; without a default sink there is none.
const AudioSourceInfo* AudioServerState::find(const AudioServerSnapshot& snapshot, std::string_view name) {
    if (name == kDefaultMonitor) {
        if (!snapshot.defaultSink) return nullptr;
        for (const AudioSourceInfo& s : snapshot.sources) {
            if (s.monitor && s.sink == *snapshot.defaultSink) return &s;
        }
        return nullptr;
    }
    for (const AudioSourceInfo& s : snapshot.sources) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

namespace {

bool changed(const AudioServerSnapshot& before, const AudioServerSnapshot& after, AudioProperty property,
             const std::string& source) {
    switch (property) {
        case AudioProperty::server: return before.connected != after.connected;
        case AudioProperty::defaultSource: return before.defaultSource != after.defaultSource;
        case AudioProperty::defaultSink: return before.defaultSink != after.defaultSink;
        case AudioProperty::sourceAlive:
            return (AudioServerState::find(before, source) != nullptr) !=
                   (AudioServerState::find(after, source) != nullptr);
        case AudioProperty::sourceFormat: {
            const AudioSourceInfo* a = AudioServerState::find(before, source);
            const AudioSourceInfo* b = AudioServerState::find(after, source);
            // The source must exist in both pictures: 48000 Hz turning into 44100 Hz counts, but a
            // source that goes away or comes back concerns sourceAlive only.
            return a != nullptr && b != nullptr && (a->rate != b->rate || a->channels != b->channels);
        }
    }
    return false;
}

}  // namespace

void AudioServerState::publish(AudioServerSnapshot next) {
    std::vector<std::shared_ptr<Entry>> due;
    {
        std::lock_guard lock(shared_->mutex);
        if (next == shared_->snapshot) return;
        for (const auto& entry : shared_->entries) {
            if (changed(shared_->snapshot, next, entry->property, entry->source)) due.push_back(entry);
        }
        shared_->snapshot = std::move(next);
    }
    // Posting happens outside the mutex, so no foreign code runs under it. The new picture is
    // already in place, and a handler reads that one or a later one.
    for (auto& entry : due) {
        std::weak_ptr<Entry> weak = entry;
        entry->queue.post([weak] {
            auto e = weak.lock();
            if (e && !e->removed) e->handler();
        });
    }
}

std::optional<std::string> AudioServerState::defaultSource() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->snapshot.defaultSource;
}

std::optional<std::string> AudioServerState::defaultSink() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->snapshot.defaultSink;
}

std::vector<AudioSourceInfo> AudioServerState::sources() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->snapshot.sources;
}

std::optional<AudioSourceInfo> AudioServerState::source(std::string_view name) const {
    std::lock_guard lock(shared_->mutex);
    const AudioSourceInfo* found = find(shared_->snapshot, name);
    if (found == nullptr) return std::nullopt;
    return *found;
}

std::shared_ptr<AudioListener> AudioServerState::listen(AudioProperty property, std::string source, ExecutorRef queue,
                                                        std::function<void()> handler) {
    const bool perSource = property == AudioProperty::sourceAlive || property == AudioProperty::sourceFormat;
    auto entry = std::make_shared<Entry>();
    entry->property = property;
    entry->queue = std::move(queue);
    entry->handler = std::move(handler);
    // The lookup and the insertion share one lock, so no publish() can fall between them and leave
    // the listener unaware of a change.
    std::lock_guard lock(shared_->mutex);
    if (perSource) {
        // A listener is tied to the source it was added for, not to whatever a name like kDefaultMonitor
        // comes to mean later.
        const AudioSourceInfo* found = find(shared_->snapshot, source);
        if (found == nullptr) return nullptr;
        entry->source = found->name;
    }
    shared_->entries.push_back(entry);
    return std::make_shared<Registration>(shared_, std::move(entry));
}

// These base destructors stop nothing. A virtual call from here would not reach the derived class,
// so each implementation has to call stop() in its own destructor.
AudioListener::~AudioListener() = default;
AudioRecordStream::~AudioRecordStream() = default;
AudioPlaybackStream::~AudioPlaybackStream() = default;
AudioServer::~AudioServer() = default;

// Status 6 in step connect reads "sound server: connect failed (6)", and with the detail "refused"
// it reads "sound server: connect failed (6: refused)".
AudioServerError::AudioServerError(Step step, int status, std::string detail)
    : Error("sound server: " + std::string(toString(step)) + " failed (" + std::to_string(status) +
            (detail.empty() ? "" : ": " + detail) + ")"),
      step_(step),
      status_(status) {}

std::string_view toString(AudioServerError::Step step) {
    switch (step) {
        case AudioServerError::Step::connect: return "connect";
        case AudioServerError::Step::createStream: return "create the stream";
        case AudioServerError::Step::connectStream: return "connect the stream";
        case AudioServerError::Step::stream: return "stream";
    }
    return "stream";
}

}  // namespace orvan
