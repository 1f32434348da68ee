/*
 * Reads free disk space and lets several listeners share one network source and one sleep source.
 * Both sharing classes subscribe to their source once, at the first listener, then pass its
 * notices on to a list. The network one guards its list with a mutex; the sleep one has no lock
 * and relies on a single thread.
 */
#include "os/monitors/SystemConditions.h"

#include <sys/statvfs.h>

#include <limits>
#include <utility>

namespace orvan {

std::optional<std::int64_t> StatvfsFreeSpace::availableBytes(const std::filesystem::path& folder) {
    struct statvfs st {};
    if (statvfs(folder.c_str(), &st) != 0) return std::nullopt;
    // The product of two 64-bit counts can pass 64 bits, so it is formed in 128 and capped at the
    // largest int64 instead of wrapping negative.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(st.f_bavail) * st.f_frsize;
    const auto largest = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(bytes > largest ? largest : bytes);
}

void SharedNetworkPath::start(Handler handler) {
    std::optional<std::pair<bool, bool>> last;
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        handlers_.push_back(handler);
        last = last_;
        first = !std::exchange(started_, true);
    }
    // Runs after the lock is released: a source that reports from within its own start() enters
    // report(), which takes mutex_ too.
    if (first) {
        path_.start([this](bool available, bool expensive) { report(available, expensive); });
    } else if (last) {
        handler(last->first, last->second);
    }
}

void SharedNetworkPath::report(bool available, bool expensive) {
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(mutex_);
        last_ = std::make_pair(available, expensive);
        handlers = handlers_;
    }
    for (const Handler& handler : handlers) handler(available, expensive);
}

void SharedSleepWake::observe(std::function<void()> onSleep, std::function<void()> onWake) {
    observers_.emplace_back(std::move(onSleep), std::move(onWake));
    if (std::exchange(observing_, true)) return;
    source_.observe(
        [this] {
            // Loops over a copy, since a callback that calls observe() may reallocate observers_.
            const auto observers = observers_;
            for (const auto& o : observers)
                if (o.first) o.first();
        },
        [this] {
            const auto observers = observers_;
            for (const auto& o : observers)
                if (o.second) o.second();
        });
}

}  // namespace orvan
