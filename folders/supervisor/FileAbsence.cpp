#include "folders/supervisor/FileAbsence.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace orvan {

FileAbsence::~FileAbsence() { closeWatch(); }

void FileAbsence::closeWatch() {
    if (watch_ >= 0) ::close(watch_);
    watch_ = -1;
}

bool FileAbsence::look() {
    closeWatch();
    // The watch comes first and the look after it: a file made after the watch is set is reported, one made
    // before is found.
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0) {
        bool watching = false;
        constexpr std::uint32_t kChanges = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        for (std::filesystem::path folder = file_.parent_path(); !folder.empty(); folder = folder.parent_path()) {
            if (::inotify_add_watch(watch, folder.c_str(), kChanges) >= 0) {
                watching = true;
                break;
            }
            if (errno != ENOENT && errno != ENOTDIR) break;
            if (folder == folder.root_path()) break;
        }
        if (!watching) {
            ::close(watch);
            watch = -1;
        }
    }
    std::error_code error;
    const bool exists = std::filesystem::exists(file_, error);
    if (!exists) {
        watch_ = watch;
    } else if (watch >= 0) {
        ::close(watch);
    }
    return exists;
}

bool FileAbsence::stillMissing() {
    if (watch_ < 0) return false;
    alignas(inotify_event) char events[4096];
    const ssize_t n = ::read(watch_, events, sizeof events);
    if (n < 0 && errno == EAGAIN) return true;
    // Something changed there (or the watch failed): look again.
    closeWatch();
    return false;
}

}  // namespace orvan
