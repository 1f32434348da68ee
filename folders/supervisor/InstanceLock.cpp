/*
 * Opens the lock file and tries its flock once without waiting, turning failure to open or lock
 * into a null result.
 */
#include "folders/supervisor/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/Files.h"

namespace orvan {

std::unique_ptr<InstanceLock> InstanceLock::lock(const std::filesystem::path& directory) {
    try {
        createPrivateDirectory(directory, PrivateParents::yes);
    } catch (const std::exception&) {
        // The open below decides.
    }
    const std::filesystem::path path = directory / kFileName;
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) return nullptr;
    int fd;
    do {
        // O_CLOEXEC keeps a program started with exec from inheriting the descriptor, which would
        // hold the flock after this process had closed its own.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

// Closing the descriptor releases the flock; the file itself stays.
InstanceLock::~InstanceLock() { ::close(descriptor_); }

}  // namespace orvan
