#pragma once

// The running app's modules in the order they were made, and their shutdown in two phases. First each
// module's windDown() runs, the last made first, while every module still lives: it stops its tasks, closes
// its windows and saves, and may run the main loop to let work it cancelled end. Then the modules are
// destroyed, the last made first, and no destructor runs the main loop any more.
//
//   class App {
//       ModuleList modules_;                  // before the modules
//       Listed<AccountModule> account_;       // made first, wound down and destroyed last
//       Listed<LauncherModule> launcher_;     // made over the account: launcher_(modules_, account_, {...})
//       ~App() { modules_.windDown(); }
//   };

#include <functional>
#include <utility>
#include <vector>

namespace orvan {

class ModuleList {
public:
    ModuleList() = default;
    ModuleList(const ModuleList&) = delete;
    ModuleList& operator=(const ModuleList&) = delete;

    // Enters the next module made, by its windDown.
    void add(std::function<void()> windDown) { windDowns_.push_back(std::move(windDown)); }
    // Winds every module down, the last made first; later calls do nothing.
    void windDown() {
        if (std::exchange(woundDown_, true)) return;
        for (auto it = windDowns_.rbegin(); it != windDowns_.rend(); ++it) (*it)();
    }
    bool woundDown() const { return woundDown_; }

private:
    std::vector<std::function<void()>> windDowns_;
    bool woundDown_ = false;
};

// A module as a member of the app: made over its arguments, then entered in the app's list. It passes for
// the module wherever the module (or an interface it serves) is asked for.
template <class Module>
class Listed {
public:
    template <class... Args>
    explicit Listed(ModuleList& list, Args&&... args) : module_(std::forward<Args>(args)...) {
        list.add([this] { module_.windDown(); });
    }
    Listed(const Listed&) = delete;
    Listed& operator=(const Listed&) = delete;

    Module& operator*() { return module_; }
    const Module& operator*() const { return module_; }
    Module* operator->() { return &module_; }
    const Module* operator->() const { return &module_; }
    operator Module&() { return module_; }  // NOLINT(google-explicit-constructor): stands for the module

private:
    Module module_;
};

}  // namespace orvan
