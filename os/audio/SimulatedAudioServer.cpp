/*
 * Imitates a sound server in memory, with test code supplying the recorded samples and pulling the
 * played ones. picture_ holds the configured devices, and publishLocked() hands it to state_,
 * which answers queries and serves listeners. record() and play() put a shared entry in records_
 * or playbacks_ and return a handle to it; feed() and pullPlayback() then run the callbacks on the
 * calling thread. Those callbacks run with mutex_ held, so a callback that stops its own stream
 * locks it a second time on the same thread. Handles refer back to the server and must be
 * destroyed before it.
 */
#include "os/audio/SimulatedAudioServer.h"

#include <algorithm>

#include "base/async/BlockingGuard.h"

namespace orvan {

// Shared by records_ and the handle, so it survives whichever lets go first. It is built by
// position in record(), so the order of the fields matters.
struct SimulatedAudioServer::Record {
    std::string source;
    AudioFormat format;
    RecordCallbacks callbacks;
    // Cleared when the stream stops or ends, so that a loop still holding a pointer to the entry
    // passes over it.
    bool open = true;
};

struct SimulatedAudioServer::Playback {
    AudioFormat format;
    PlaybackCallbacks callbacks;
    bool open = true;
    bool paused = false;
};

class SimulatedAudioServer::RecordHandle final : public AudioRecordStream {
public:
    RecordHandle(SimulatedAudioServer& server, std::shared_ptr<Record> record)
        : server_(server), record_(std::move(record)) {}
    // Destroying the handle stops the stream and locks the server's mutex, which is why the server
    // has to be alive at that point.
    ~RecordHandle() override { stop(); }
    // Deliveries run under the same mutex, so a stop from another thread waits for the current
    // one, and none follows its return. Stopping again, or after the server ended the stream,
    // finds nothing to erase and does no harm.
    void stop() override {
        std::lock_guard lock(server_.mutex_);
        record_->open = false;
        std::erase(server_.records_, record_);
    }
    AudioFormat format() const override { return record_->format; }

private:
    SimulatedAudioServer& server_;
    std::shared_ptr<Record> record_;
};

class SimulatedAudioServer::PlaybackHandle final : public AudioPlaybackStream {
public:
    PlaybackHandle(SimulatedAudioServer& server, std::shared_ptr<Playback> playback)
        : server_(server), playback_(std::move(playback)) {}
    ~PlaybackHandle() override { stop(); }
    void stop() override {
        std::lock_guard lock(server_.mutex_);
        playback_->open = false;
        std::erase(server_.playbacks_, playback_);
    }
    void setPaused(bool paused) override {
        std::lock_guard lock(server_.mutex_);
        // Only a flag for pullPlayback(): a paused stream stays in playbacks_, is not asked for
        // samples and still counts in playing().
        playback_->paused = paused;
    }

private:
    SimulatedAudioServer& server_;
    std::shared_ptr<Playback> playback_;
};

SimulatedAudioServer::SimulatedAudioServer() {
    picture_.connected = true;
    picture_.sources.push_back({"speakers.monitor", "Monitor of Speakers", 48000, 2, true, "speakers"});
    picture_.sources.push_back({"microphone", "Microphone", 48000, 1, false, ""});
    picture_.defaultSink = "speakers";
    picture_.defaultSource = "microphone";
    state_.publish(picture_);
}

SimulatedAudioServer::~SimulatedAudioServer() = default;

bool SimulatedAudioServer::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

// The time limit is ignored because nothing here waits. The check on blocking still runs, so a
// caller is held to it even though the answer comes at once.
bool SimulatedAudioServer::waitReady(Duration) {
    assertBlockingAllowed("sound server");
    return connected();
}

// These queries read the last published snapshot and not picture_, so they show a change only
// after publishLocked() has run.
std::optional<std::string> SimulatedAudioServer::defaultSource() const { return state_.defaultSource(); }
std::optional<std::string> SimulatedAudioServer::defaultSink() const { return state_.defaultSink(); }
std::vector<AudioSourceInfo> SimulatedAudioServer::sources() const { return state_.sources(); }
std::optional<AudioSourceInfo> SimulatedAudioServer::source(std::string_view name) const { return state_.source(name); }

std::shared_ptr<AudioListener> SimulatedAudioServer::listen(AudioProperty property, std::string source,
                                                            ExecutorRef queue, std::function<void()> handler) {
    return state_.listen(property, std::move(source), std::move(queue), std::move(handler));
}

std::unique_ptr<AudioRecordStream> SimulatedAudioServer::record(const std::string& source, AudioFormat format,
                                                                RecordCallbacks callbacks) {
    std::lock_guard lock(mutex_);
    // An injected failure is used up by the first record() or play() call, and comes before every
    // other check, even the one for a lost connection. It is copied out because reset() destroys
    // the stored error before the throw.
    if (failNext_) {
        AudioServerError error = *failNext_;
        failNext_.reset();
        throw error;
    }
    if (!connected_) throw AudioServerError(AudioServerError::Step::connect, audioerror::connectionRefused);
    // Written as a negation so that a NaN rate, for which every comparison is false, is refused
    // along with zero and negative ones.
    if (!(format.rate > 0) || format.channels < 1 || format.channels > 32) {
        throw AudioServerError(AudioServerError::Step::createStream, audioerror::invalid);
    }
    const AudioSourceInfo* found = AudioServerState::find(picture_, source);
    if (found == nullptr) throw AudioServerError(AudioServerError::Step::connectStream, audioerror::noEntity);
    // Keeps the name of the source that was found, not the one asked for, because feed() and
    // endStreamsOf() compare against it. found points into picture_ and is valid only while the
    // lock is held.
    auto record = std::make_shared<Record>(Record{found->name, format, std::move(callbacks)});
    records_.push_back(record);
    return std::make_unique<RecordHandle>(*this, std::move(record));
}

std::unique_ptr<AudioPlaybackStream> SimulatedAudioServer::play(AudioFormat format, PlaybackCallbacks callbacks) {
    std::lock_guard lock(mutex_);
    if (failNext_) {
        AudioServerError error = *failNext_;
        failNext_.reset();
        throw error;
    }
    if (!connected_) throw AudioServerError(AudioServerError::Step::connect, audioerror::connectionRefused);
    if (!(format.rate > 0) || format.channels < 1 || format.channels > 32) {
        throw AudioServerError(AudioServerError::Step::createStream, audioerror::invalid);
    }
    auto playback = std::make_shared<Playback>(Playback{format, std::move(callbacks)});
    playbacks_.push_back(playback);
    return std::make_unique<PlaybackHandle>(*this, std::move(playback));
}

// The caller holds mutex_. While disconnected an empty snapshot goes out but picture_ stays
// intact, so devices changed in the meantime appear on reconnection.
void SimulatedAudioServer::publishLocked() {
    AudioServerSnapshot shown;
    if (connected_) shown = picture_;
    state_.publish(std::move(shown));
}

// A source name ends the recordings of that source with the status killed. An empty name stands
// for a lost connection and ends recordings and playbacks alike with connectionTerminated. The
// caller holds mutex_.
void SimulatedAudioServer::endStreamsOf(const std::string& source) {
    // The loop walks a copy because the erase below and the callbacks can change records_. An
    // entry that an earlier callback stopped is still in the copy, but is no longer open and is
    // skipped.
    const auto ended = records_;
    for (const auto& record : ended) {
        if (!record->open || (!source.empty() && record->source != source)) continue;
        // Closed and erased before the callback, so a callback that stops its stream finds the
        // work done and the end is reported once.
        record->open = false;
        std::erase(records_, record);
        const int status = source.empty() ? audioerror::connectionTerminated : audioerror::killed;
        if (record->callbacks.ended) record->callbacks.ended(AudioServerError(AudioServerError::Step::stream, status));
    }
    if (!source.empty()) return;
    const auto played = playbacks_;
    for (const auto& playback : played) {
        if (!playback->open) continue;
        playback->open = false;
        std::erase(playbacks_, playback);
        if (playback->callbacks.finished) {
            playback->callbacks.finished(
                AudioServerError(AudioServerError::Step::stream, audioerror::connectionTerminated));
        }
    }
}

void SimulatedAudioServer::addSource(AudioSourceInfo source) {
    std::lock_guard lock(mutex_);
    // A source of the same name is replaced, not duplicated, and moves to the end of the list.
    // Streams already open on it carry on.
    std::erase_if(picture_.sources, [&](const AudioSourceInfo& s) { return s.name == source.name; });
    picture_.sources.push_back(std::move(source));
    publishLocked();
}

void SimulatedAudioServer::addSink(const std::string& name, double rate, int channels, std::string description) {
    // The sink exists only as its monitor source: "speakers" becomes "speakers.monitor" with
    // "speakers" as its sink. The default sink is left as it was.
    addSource({name + ".monitor", "Monitor of " + description, rate, channels, true, name});
}

void SimulatedAudioServer::removeSource(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::erase_if(picture_.sources, [&](const AudioSourceInfo& s) { return s.name == name; });
    if (picture_.defaultSource == name) picture_.defaultSource.reset();
    // Published before the streams end, so an ended callback that tries to record again meets a
    // picture without this source.
    publishLocked();
    endStreamsOf(name);
}

void SimulatedAudioServer::removeSink(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Cleared first so that the one publish inside removeSource() carries both changes. That call
    // locks mutex_ again, so the mutex must allow the same thread to re-enter.
    if (picture_.defaultSink == name) picture_.defaultSink.reset();
    removeSource(name + ".monitor");
}

void SimulatedAudioServer::setSourceFormat(const std::string& name, double rate, int channels) {
    std::lock_guard lock(mutex_);
    for (AudioSourceInfo& s : picture_.sources) {
        if (s.name == name) {
            // Only the listed format changes; open recordings keep the format they were created
            // with.
            s.rate = rate;
            s.channels = channels;
        }
    }
    publishLocked();
}

void SimulatedAudioServer::setDefaultSource(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    picture_.defaultSource = std::move(name);
    publishLocked();
}

void SimulatedAudioServer::setDefaultSink(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    picture_.defaultSink = std::move(name);
    publishLocked();
}

void SimulatedAudioServer::setConnected(bool connected) {
    std::lock_guard lock(mutex_);
    // Setting the same state again publishes nothing and ends no streams.
    if (connected_ == connected) return;
    connected_ = connected;
    picture_.connected = connected;
    publishLocked();
    // By now connected_ is false, so a callback that tries to open a new stream is refused.
    // Reconnecting does not bring ended streams back.
    if (!connected) endStreamsOf("");
}

std::size_t SimulatedAudioServer::feed(const std::string& source, std::span<const float> interleaved) {
    std::lock_guard lock(mutex_);
    std::size_t taken = 0;
    // By index and without a copy of the list: feeding allocates nothing (a stream stopped meanwhile is skipped).
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const std::shared_ptr<Record> record = records_[i];
        if (!record->open || record->source != source) continue;
        const auto channels = static_cast<std::size_t>(record->format.channels);
        if (record->callbacks.deliver) {
            // The samples are not converted, so they must already be in the stream's channel
            // layout: 960 floats are 480 frames for a stereo stream but 960 for a mono one. The
            // division drops an incomplete last frame.
            record->callbacks.deliver(interleaved.data(), interleaved.size() / channels, record->format);
        }
        ++taken;
    }
    return taken;
}

// Streams are appended one after another, not mixed. Fewer samples than asked for, or none, come
// back when streams are paused or run out.
std::vector<float> SimulatedAudioServer::pullPlayback(std::size_t frames) {
    std::lock_guard lock(mutex_);
    std::vector<float> out;
    const auto open = playbacks_;
    for (const auto& playback : open) {
        if (!playback->open || playback->paused || !playback->callbacks.pull) continue;
        const auto channels = static_cast<std::size_t>(playback->format.channels);
        const std::size_t at = out.size();
        out.resize(at + frames * channels);
        // For 480 stereo frames the buffer grows by 960 floats; if the callback writes 100 frames
        // it shrinks to 200 and the stream finishes without an error. The minimum keeps an
        // excessive count from stretching the result. A full count leaves the stream open, even if
        // it was the last of the sound.
        const std::size_t wrote = std::min(frames, playback->callbacks.pull(out.data() + at, frames));
        out.resize(at + wrote * channels);
        if (wrote < frames) {
            playback->open = false;
            std::erase(playbacks_, playback);
            if (playback->callbacks.finished) playback->callbacks.finished(std::nullopt);
        }
    }
    return out;
}

void SimulatedAudioServer::failNextStream(AudioServerError error) {
    std::lock_guard lock(mutex_);
    failNext_ = std::move(error);
}

std::vector<std::string> SimulatedAudioServer::recording() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // One name per open stream, so a source recorded twice is listed twice.
    for (const auto& record : records_) names.push_back(record->source);
    return names;
}

std::size_t SimulatedAudioServer::playing() const {
    std::lock_guard lock(mutex_);
    return playbacks_.size();
}

}  // namespace orvan
