#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// Spoken announcements for screen-reader users: a text the screen reader reads out without the focus
// moving. Main thread only.
class SpokenAnnouncer {
public:
    virtual ~SpokenAnnouncer();

    // True while an assistive technology (a screen reader) listens to the app.
    virtual bool screenReaderRunning() const = 0;
    // Hands the text to the screen reader; an empty text is not announced.
    virtual void announce(std::string_view text) = 0;
};

// The announcer tests drive: records what was announced.
class SimulatedSpokenAnnouncer : public SpokenAnnouncer {
public:
    bool running = false;
    std::vector<std::string> announced;

    bool screenReaderRunning() const override { return running; }
    void announce(std::string_view text) override;
};

}  // namespace orvan
