#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// Small rules the launcher panel applies where timing or focus is easy to get wrong. Pure values and static
// functions: the callers own the clocks, the key state and the Accessibility objects.
namespace orvan {

// Before the synthetic paste, the panel waits for the confirm key (Return or the keypad's Enter) to come up:
// it asks waiting() every `poll` seconds while the answer is true.
struct ConfirmKeyRelease {
    ConfirmKeyRelease() = delete;

    // Virtual key codes of Return and of the keypad's Enter.
    static constexpr std::array<std::uint16_t, 2> keys{36, 76};
    // The longest wait, seconds.
    static constexpr double limit = 1.0;
    // How often the caller asks again, seconds.
    static constexpr double poll = 0.01;

    // True: keep waiting. False once `waited` has reached `limit` (the keys are not asked then), or when
    // neither key is held (the keypad's Enter is asked only when Return is up).
    static bool waiting(const std::function<bool(std::uint16_t)>& down, double waited, double limit);
};

// When the panel hides and returns to the app it was called over: whether to focus the recorded element again
// and whether to re-apply the recorded selection.
struct FocusRestore {
    FocusRestore() = delete;

    struct Plan {
        bool focus = false;
        bool selection = false;

        static const Plan nothing;     // both false
        static const Plan everything;  // both true

        bool operator==(const Plan&) const = default;
    };

    // `sameElement`: the app's focused element is the recorded one. `sameSelection`: its selection equals the
    // recorded one (nullopt when it cannot be read; an unknown selection is left alone). `hasSelection`: there
    // is a recorded selection to restore.
    static Plan plan(bool sameElement, std::optional<bool> sameSelection, bool hasSelection);
};

inline constexpr FocusRestore::Plan FocusRestore::Plan::nothing{false, false};
inline constexpr FocusRestore::Plan FocusRestore::Plan::everything{true, true};

// A counter of interactions: work begun under a ticket that is no longer current is recognised and dropped.
struct InteractionEpoch {
    std::uint64_t ticket = 0;

    // Begins a new interaction (wrapping at 2^64).
    void advance() noexcept { ++ticket; }
    bool accepts(std::uint64_t candidate) const noexcept { return candidate == ticket; }

    bool operator==(const InteractionEpoch&) const = default;
};

}  // namespace orvan
