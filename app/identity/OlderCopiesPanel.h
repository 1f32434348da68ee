#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/async/Task.h"
#include "base/async/TaskScope.h"

namespace orvan {

class Clock;
class Executor;
class UserDefaults;

// After the identity move, copies of the app installed under its former identity may still be there. This
// panel offers to move them to the Trash; its answer finishes the follow-up's "copies" step and continues
// the follow-up. Main thread only.
class OlderCopiesPanel {
public:
    struct TrashResult {
        std::size_t moved = 0;
        std::optional<std::string> error;  // a log-safe description when not every copy moved
    };
    struct Platform {
        // Asks programs running from these copies to quit (an ordinary request they may refuse).
        std::function<void(const std::vector<std::filesystem::path>& copies)> askRunningToQuit;
        // Moves the copies to the Trash in one request.
        std::function<Task<TrashResult>(std::vector<std::filesystem::path>)> moveToTrash;
        // Shows the panel over these copies, or closes it (nullopt).
        std::function<void(std::optional<std::vector<std::filesystem::path>>)> present;
    };

    struct Texts {
        static constexpr const char* titleOne = "Remove the older copy of Orvan?";
        static constexpr const char* titleMany = "Remove the older copies of Orvan?";
        static constexpr const char* explanation =
            "Orvan has a new identity on this computer. An older copy could open in its place from links, at "
            "login or with the launcher key.";
        static constexpr const char* keep = "Keep";
        static constexpr const char* remove = "Remove";
    };
    static const char* title(std::size_t count) { return count == 1 ? Texts::titleOne : Texts::titleMany; }

    // `nextPass` runs the follow-up's next pass.
    OlderCopiesPanel(UserDefaults& defaults, Clock& clock, Executor& mainLoop, Platform platform,
                     std::function<void()> nextPass);

    bool isShown() const { return shown_; }
    void open(std::vector<std::filesystem::path> copies);
    // Keep (false) or Remove (true).
    void answer(std::vector<std::filesystem::path> copies, bool remove);

private:
    Task<void> moveOlderCopiesToTrash(std::vector<std::filesystem::path> copies);

    UserDefaults& defaults_;
    Clock& clock_;
    Platform platform_;
    std::function<void()> nextPass_;
    bool shown_ = false;
    TaskScope tasks_;
};

}  // namespace orvan
