#pragma once

// What kind of field has the keyboard focus in a window of another app, as its toolkit tells the
// accessibility bus: typing into a password field must not be read as text to act on, nor be typed over.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orvan {

enum class FocusedField {
    ordinary,  // a field whose accessible is not a password field
    password,  // the focused accessible has the password-text role
    unknown,   // the app is not on the accessibility bus, or did not answer in time
};

class FocusedFieldReader {
public:
    virtual ~FocusedFieldReader() = default;
    // The kind of the focused field in the X window `window` (the focused window); `done` runs once on the
    // owner's thread. Main thread only.
    virtual void read(std::uint64_t window, std::function<void(FocusedField)> done) = 0;
};

// A reader a test answers: with `atOnce` set every question is answered with it while it is asked, else each
// is kept until the test answers it.
class SimulatedFocusedFieldReader final : public FocusedFieldReader {
public:
    struct Request {
        std::uint64_t window = 0;
        std::function<void(FocusedField)> done;
    };
    std::optional<FocusedField> atOnce;
    std::vector<Request> requests;
    std::vector<std::uint64_t> asked;  // the window of every question, in order

    void read(std::uint64_t window, std::function<void(FocusedField)> done) override {
        asked.push_back(window);
        if (atOnce) {
            done(*atOnce);
            return;
        }
        requests.push_back({window, std::move(done)});
    }
    // Answers the oldest question; false when there is none.
    bool answer(FocusedField field) {
        if (requests.empty()) return false;
        Request request = std::move(requests.front());
        requests.erase(requests.begin());
        request.done(field);
        return true;
    }
};

}  // namespace orvan
