#pragma once

// The caret of another app's focused text field, as its toolkit publishes it on the accessibility bus: noted
// when the launcher opens over the app, put back before the launcher pastes into it. Blocking: every call is a
// round trip to the app; call it off the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

class AtspiBus;

// A field and the caret offset it had (in characters of its text).
struct CaretSpot {
    std::shared_ptr<void> field;  // the field as the implementation holds it
    std::int64_t offset = 0;
};

// What a capture found: the spot, or why there is none (a short phrase for the log).
struct CaretCapture {
    std::optional<CaretSpot> spot;
    std::string why;
};

// What putting a caret back did: `focused` when the field was given the focus again, `moved` when the caret
// was written (it is not written when the field kept it); `why` says what failed, empty when nothing did.
struct CaretPut {
    bool focused = false;
    bool moved = false;
    std::string why;
};

class CaretAccess {
public:
    virtual ~CaretAccess() = default;
    // The focused editable field of the app of process `pid` and its caret.
    virtual CaretCapture capture(std::int32_t pid) = 0;
    // Gives the field the focus again when it lost it and puts its caret back where it was captured.
    virtual CaretPut put(const CaretSpot& spot) = 0;
};

// The accessibility bus through the accessibility module, on the bus's thread; fields are held until their spots
// go (and are let go there).
class AtspiCaretAccess final : public CaretAccess {
public:
    // The most nodes searched for the focused field when the app cannot name it itself.
    static constexpr int kMaxNodes = 400;
    explicit AtspiCaretAccess(AtspiBus& bus);
    CaretCapture capture(std::int32_t pid) override;
    CaretPut put(const CaretSpot& spot) override;

private:
    AtspiBus& bus_;
};

}  // namespace orvan
