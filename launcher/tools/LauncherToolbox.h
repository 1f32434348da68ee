#pragma once

// The launcher's tools as the app makes them, one of each for the process: the background capture, the
// calculator, the emoji and symbol picker and the markup windows' keeper. The calculator and the picker reach
// the launcher through the host it attaches once it exists; until then they act as signed out. Main thread
// only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

class BackgroundCapture;
class CalculatorModel;
class CharacterPageStore;
class CharacterPickerModel;
class FrontAppReaders;
class MarkupWindows;
class Pasteboard;
class RunLoop;
class ToolHost;
class UserDefaults;
struct LauncherNeighbours;

class LauncherToolbox {
public:
    struct Options {
        RunLoop* loop = nullptr;             // required: the main loop
        Pasteboard* pasteboard = nullptr;    // required
        UserDefaults* defaults = nullptr;    // required
        FrontAppReaders* readers = nullptr;  // required
        std::int64_t ownProcessID = 0;
        std::optional<std::string> ownAppID;
        // The clipboard history's capture, asked on every tick of the background capture.
        std::function<void()> captureClipboard;
        std::shared_ptr<CharacterPageStore> store;  // default: the app's character store
    };

    explicit LauncherToolbox(Options options);
    ~LauncherToolbox();
    LauncherToolbox(const LauncherToolbox&) = delete;
    LauncherToolbox& operator=(const LauncherToolbox&) = delete;

    // The launcher the tools insert into and hide; null detaches it.
    void attach(ToolHost* host);
    // The host the tools' views and models use (the attached launcher, or a signed-out stand-in).
    ToolHost& host();

    BackgroundCapture& capture() { return *capture_; }
    CalculatorModel& calculator() { return *calculator_; }
    CharacterPickerModel& characters() { return *characters_; }
    MarkupWindows& markupWindows();

    // Puts the calculator, the picker and the capture among the launcher's neighbours.
    void fill(LauncherNeighbours& neighbours);

private:
    class HostSlot;
    std::unique_ptr<HostSlot> host_;
    std::unique_ptr<BackgroundCapture> capture_;
    std::unique_ptr<CalculatorModel> calculator_;
    std::unique_ptr<CharacterPickerModel> characters_;
};

}  // namespace orvan
