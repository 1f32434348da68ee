#pragma once

// A private PulseAudio server for one test, as a desktop has it: the default sink "desktop" (a null sink at
// 44,100 Hz stereo, what the desktop plays; its monitor is "desktop.monitor") and the default source
// "microphone" (48,000 Hz stereo), which hears what is played into the sink "mic_feed". Speech comes from
// espeak-ng. The server runs in a runtime folder of its own and is ended with the helper.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempTree.h"

namespace orvan::testing {

class PrivatePulseAudio {
public:
    PrivatePulseAudio();
    ~PrivatePulseAudio();
    PrivatePulseAudio(const PrivatePulseAudio&) = delete;
    PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

    // Whether the server runs; when not, why() says why (for the test's skip message).
    bool started() const { return pid_ > 0; }
    const std::string& why() const { return why_; }
    // "unix:<folder>/pulse/native".
    const std::string& address() const { return address_; }

    // Runs pactl (or paplay, espeak-ng) against this server and waits for it; true when it exited with 0.
    bool pactl(const std::vector<std::string>& arguments) const;
    // Speaks `text` into the microphone, or through the desktop's speakers; returns once it has played.
    bool speakIntoMicrophone(const std::string& text) const { return speak(text, "mic_feed"); }
    bool sayThroughSpeakers(const std::string& text) const { return speak(text, "desktop"); }
    // Plays an audio file into the microphone.
    bool playIntoMicrophone(const std::filesystem::path& file) const;

    // Ends the server at once (its clients see the connection break).
    void kill();
    // Ends the server and starts it again at the same address, as it was made; false when it did not start.
    bool restart();

private:
    void launch();
    bool run(std::vector<std::string> arguments) const;
    bool speak(const std::string& text, const std::string& sink) const;

    TempTree folder_;
    std::string address_;
    std::string why_;
    int pid_ = -1;
};

}  // namespace orvan::testing
