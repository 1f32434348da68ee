#pragma once

// What the app reads of the machine's state: free space of the home volume, the network path and the
// sleep and wake notices, each an interface with a simulated form for tests.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace orvan {

// Free space of a volume.
class FreeSpace {
public:
    virtual ~FreeSpace() = default;
    // Bytes available to an ordinary user on the volume that holds `folder`; none when it cannot be read.
    virtual std::optional<std::int64_t> availableBytes(const std::filesystem::path& folder) = 0;
};

// statvfs: available blocks times the fragment size.
class StatvfsFreeSpace final : public FreeSpace {
public:
    std::optional<std::int64_t> availableBytes(const std::filesystem::path& folder) override;
};

class SimulatedFreeSpace final : public FreeSpace {
public:
    std::optional<std::int64_t> value;
    int reads = 0;
    std::optional<std::int64_t> availableBytes(const std::filesystem::path&) override {
        ++reads;
        return value;
    }
};

// The network path: reports (available, expensive) on every change, from any thread.
class NetworkPathMonitor {
public:
    using Handler = std::function<void(bool available, bool expensive)>;
    virtual ~NetworkPathMonitor() = default;
    // Sets the handler and starts following the path; the current state is reported when known.
    virtual void start(Handler handler) = 0;
};

class SimulatedNetworkPath final : public NetworkPathMonitor {
public:
    void start(Handler handler) override { handler_ = std::move(handler); }
    void report(bool available, bool expensive) {
        if (handler_) handler_(available, expensive);
    }
    bool started() const { return static_cast<bool>(handler_); }

private:
    Handler handler_;
};

// Will-sleep and did-wake notices of the machine. The handlers run on the main thread.
class SleepWakeSource {
public:
    virtual ~SleepWakeSource() = default;
    virtual void observe(std::function<void()> onSleep, std::function<void()> onWake) = 0;
};

// One network path for several followers: the first start() starts the path, and every report reaches every
// follower in the order they started; a follower that starts later is told the last state at once. Any thread.
class SharedNetworkPath final : public NetworkPathMonitor {
public:
    explicit SharedNetworkPath(NetworkPathMonitor& path) : path_(path) {}
    void start(Handler handler) override;

private:
    void report(bool available, bool expensive);

    NetworkPathMonitor& path_;
    std::mutex mutex_;
    std::vector<Handler> handlers_;
    std::optional<std::pair<bool, bool>> last_;
    bool started_ = false;
};

// One source of sleep and wake notices for several observers, each told in the order they began to observe.
// Main thread.
class SharedSleepWake final : public SleepWakeSource {
public:
    explicit SharedSleepWake(SleepWakeSource& source) : source_(source) {}
    void observe(std::function<void()> onSleep, std::function<void()> onWake) override;

private:
    SleepWakeSource& source_;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> observers_;
    bool observing_ = false;
};

}  // namespace orvan
