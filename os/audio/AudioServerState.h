#pragma once

// The picture of a sound server that both implementations keep: defaults, sources, sinks' monitors, and the
// listeners that hear of its changes. Thread-safe; handlers are posted to their queues, never run inline.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/audio/AudioServer.h"

namespace orvan {

struct AudioServerSnapshot {
    bool connected = false;
    std::optional<std::string> defaultSource;
    std::optional<std::string> defaultSink;
    std::vector<AudioSourceInfo> sources;  // in the server's order

    bool operator==(const AudioServerSnapshot&) const = default;
};

class AudioServerState {
public:
    AudioServerSnapshot snapshot() const;
    // Replaces the picture and posts the handler of every listener whose property differs between the two.
    void publish(AudioServerSnapshot next);

    std::optional<std::string> defaultSource() const;
    std::optional<std::string> defaultSink() const;
    std::vector<AudioSourceInfo> sources() const;
    std::optional<AudioSourceInfo> source(std::string_view name) const;
    std::shared_ptr<AudioListener> listen(AudioProperty property, std::string source, ExecutorRef queue,
                                          std::function<void()> handler);

    // The source a name means in this picture (kDefaultMonitor: the default sink's monitor).
    static const AudioSourceInfo* find(const AudioServerSnapshot& snapshot, std::string_view name);

private:
    struct Entry;
    struct Shared;
    class Registration;

    std::shared_ptr<Shared> shared_;

public:
    AudioServerState();
    ~AudioServerState();
};

}  // namespace orvan
