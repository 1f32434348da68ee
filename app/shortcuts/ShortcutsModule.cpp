#include "app/shortcuts/ShortcutsModule.h"

#include "app/keys/KeyRecorder.h"
#include "app/keys/LauncherKeyPromptView.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/RunLoop.h"
#include "ui/qt/AppKeyMonitor.h"

namespace orvan {

ShortcutsModule::ShortcutsModule(Options options)
    : options_(std::move(options)),
      links_(options_.desktopName, options_.startProgram),
      keys_(
          options_.hotkeys, [&loop = options_.loop](std::function<void()> work) { loop.post(std::move(work)); },
          options_.defaults, options_.desktopShortcuts, [this](LauncherKey& key) { showPrompt(key); }, options_.loop,
          blockingExecutor()) {}

ShortcutsModule::~ShortcutsModule() = default;

void ShortcutsModule::showPrompt(LauncherKey& key) {
    if (!prompt_) prompt_ = std::make_unique<LauncherKeyPrompt>(key, links_);
    prompt_->show();
}

void ShortcutsModule::showLauncherKeyPrompt() { showPrompt(keys_.launcherKey()); }

KeyRecorder& ShortcutsModule::keyRecorder() {
    if (!recorder_) {
        recorder_ = std::make_unique<KeyRecorder>(
            shortcuts(), [](KeyRecorder::KeyDown keyDown) {
                // While it records, the recorder takes every key before a window's own shortcuts do: recording
                // Ctrl+Q must not quit the app.
                return ui::installAppKeyMonitor(std::move(keyDown), [](const Shortcut&) { return true; });
            },
            // A key is judged against the desktop's own table as the read each recording starts finds it.
            [&keys = keys_] { return !keys.reading(); });
        followingTableReads_ = keys_.tableRead().observe([this] { recorder_->judgeKept(); });
    }
    return *recorder_;
}

void ShortcutsModule::windDown() {
    if (recorder_) recorder_->stop();
    prompt_.reset();
    keys_.windDown();
}

}  // namespace orvan
