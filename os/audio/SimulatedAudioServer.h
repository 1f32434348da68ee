#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "os/audio/AudioServer.h"
#include "os/audio/AudioServerState.h"

namespace orvan {

// A sound server that tests drive. It starts connected with a sink "speakers" (its monitor
// "speakers.monitor", 48,000 Hz stereo) as the default sink and a source "microphone" (48,000 Hz mono) as the
// default source. Streams deliver and end on the thread of whoever feeds the server; listeners' handlers are
// posted to their queues. Thread-safe.
class SimulatedAudioServer final : public AudioServer {
public:
    SimulatedAudioServer();
    ~SimulatedAudioServer() override;

    bool connected() const override;
    bool waitReady(Duration timeout) override;
    std::optional<std::string> defaultSource() const override;
    std::optional<std::string> defaultSink() const override;
    std::vector<AudioSourceInfo> sources() const override;
    std::optional<AudioSourceInfo> source(std::string_view name) const override;
    std::shared_ptr<AudioListener> listen(AudioProperty property, std::string source, ExecutorRef queue,
                                          std::function<void()> handler) override;
    std::unique_ptr<AudioRecordStream> record(const std::string& source, AudioFormat format,
                                              RecordCallbacks callbacks) override;
    std::unique_ptr<AudioPlaybackStream> play(AudioFormat format, PlaybackCallbacks callbacks) override;

    // The server's picture. A source that goes away ends the streams that record it; so does leaving.
    void addSource(AudioSourceInfo source);
    // Adds a sink: only its monitor is seen, as "<name>.monitor".
    void addSink(const std::string& name, double rate, int channels, std::string description = "Speakers");
    void removeSource(const std::string& name);
    void removeSink(const std::string& name);
    void setSourceFormat(const std::string& name, double rate, int channels);
    void setDefaultSource(std::optional<std::string> name);
    void setDefaultSink(std::optional<std::string> name);
    // The server goes away (every stream ends, the picture empties) or comes back with the picture it had.
    void setConnected(bool connected);

    // Hands interleaved frames to every stream that records the source, in the stream's channel count; how many
    // streams took them.
    std::size_t feed(const std::string& source, std::span<const float> interleaved);
    // Pulls up to `frames` frames from every playing stream; what they gave, one after the other.
    std::vector<float> pullPlayback(std::size_t frames);

    // The next record() or play() throws this instead.
    void failNextStream(AudioServerError error);
    // The sources with a recording stream open (kDefaultMonitor resolved), one entry per stream.
    std::vector<std::string> recording() const;
    std::size_t playing() const;

private:
    struct Record;
    struct Playback;
    class RecordHandle;
    class PlaybackHandle;

    void publishLocked();
    void endStreamsOf(const std::string& source);

    mutable std::recursive_mutex mutex_;
    AudioServerState state_;
    AudioServerSnapshot picture_;  // what the server holds, also while it is away
    bool connected_ = true;
    std::optional<AudioServerError> failNext_;
    std::vector<std::shared_ptr<Record>> records_;
    std::vector<std::shared_ptr<Playback>> playbacks_;
};

}  // namespace orvan
