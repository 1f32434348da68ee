#pragma once

// The folder-work lock: an exclusive flock on "executor.lock" in the work directory, so that only one process of
// the app does folder work over that directory. Held while the object lives.

#include <filesystem>
#include <memory>

namespace orvan {

class InstanceLock {
public:
    static constexpr const char* kFileName = "executor.lock";

    // The lock, or none when another process holds it, the lock path is a symbolic link or the file cannot be
    // opened. Makes the directory (0700) first. Blocking.
    static std::unique_ptr<InstanceLock> lock(const std::filesystem::path& directory);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    int descriptor() const noexcept { return descriptor_; }

private:
    explicit InstanceLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

}  // namespace orvan
