#include "app/identity/OlderCopiesPlatform.h"

#include <signal.h>
#include <unistd.h>

#include <QFile>

#include "base/async/Offload.h"

namespace orvan::older_copies {

namespace {

bool inside(const std::filesystem::path& program, const std::filesystem::path& copy) {
    const std::string p = program.string();
    const std::string c = copy.lexically_normal().string();
    return p == c || (p.size() > c.size() && p.compare(0, c.size(), c) == 0 && p[c.size()] == '/');
}

}  // namespace

std::size_t askProgramsRunningFrom(const std::vector<std::filesystem::path>& copies) {
    std::size_t asked = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == ::getpid()) continue;
        std::error_code unreadable;
        const auto program = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
        if (unreadable) continue;  // another user's process, or one that just ended
        for (const auto& copy : copies) {
            if (inside(program, copy) && ::kill(pid, SIGTERM) == 0) {
                ++asked;
                break;
            }
        }
    }
    return asked;
}

Task<OlderCopiesPanel::TrashResult> moveToTrash(std::vector<std::filesystem::path> copies) {
    co_return co_await offload([copies = std::move(copies)] {
        OlderCopiesPanel::TrashResult result;
        std::size_t failed = 0;
        for (const auto& copy : copies) {
            if (QFile::moveToTrash(QString::fromStdString(copy.string()))) {
                ++result.moved;
            } else {
                ++failed;
            }
        }
        if (failed > 0) result.error = std::to_string(failed) + " could not be moved to the Trash";
        return result;
    });
}

}  // namespace orvan::older_copies
