#include "app/keys/DesktopKeyActivity.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "os/hotkeys/XcbKeyActivity.h"

namespace orvan {

namespace {

// A source of its own over the shared one. It is made off the main thread but watches the shared source only
// from the main loop, where that source reports.
class ForwardedKeyActivity final : public KeyActivitySource {
public:
    ForwardedKeyActivity(std::shared_ptr<KeyActivitySource> shared,
                         const std::function<void(std::function<void()>)>& post)
        : link_(std::make_shared<Link>()), post_(post) {
        link_->shared = std::move(shared);
        link_->owner = this;
        post([weak = std::weak_ptr<Link>(link_)] {
            const std::shared_ptr<Link> link = weak.lock();
            if (!link || link->owner.load() == nullptr) return;
            link->watch = link->shared->watch([raw = link.get()](const KeyActivity& activity) {
                if (ForwardedKeyActivity* owner = raw->owner.load()) owner->report(activity);
            });
        });
    }
    // The watch is let go on the main loop too, wherever the source goes: the shared source's watchers change
    // only there.
    ~ForwardedKeyActivity() override {
        link_->owner = nullptr;
        post_([link = std::move(link_)] { link->watch.reset(); });
    }

private:
    struct Link {
        std::shared_ptr<KeyActivitySource> shared;
        KeyActivitySource::Watch watch;
        std::atomic<ForwardedKeyActivity*> owner = nullptr;  // none once the source goes (on any thread)
    };
    std::shared_ptr<Link> link_;
    std::function<void(std::function<void()>)> post_;
};

}  // namespace

std::unique_ptr<KeyActivitySource> desktopKeyActivity(std::function<void(std::function<void()>)> post) {
    static std::mutex mutex;
    static std::weak_ptr<KeyActivitySource>* current = new std::weak_ptr<KeyActivitySource>();  // never destroyed
    std::shared_ptr<KeyActivitySource> shared;
    {
        std::lock_guard lock(mutex);
        shared = current->lock();
        if (!shared) {
            shared = XcbKeyActivity::connect(std::nullopt, post);
            if (!shared) return nullptr;
            *current = shared;
        }
    }
    return std::make_unique<ForwardedKeyActivity>(std::move(shared), post);
}

}  // namespace orvan
