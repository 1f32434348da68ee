#pragma once

// Whether a file is still missing, told without a look at the disk while nothing changed around it: when a look
// finds the file missing, the folder it would appear in (or, while that is missing too, the nearest folder above
// that exists) is watched (inotify), and only a change there makes the next question look again. Where no watch
// can be set, every question looks.

#include <filesystem>

namespace orvan {

class FileAbsence {
public:
    explicit FileAbsence(std::filesystem::path file) : file_(std::move(file)) {}
    ~FileAbsence();
    FileAbsence(const FileAbsence&) = delete;
    FileAbsence& operator=(const FileAbsence&) = delete;

    // Looks for the file (blocking: file work); true when it exists. When it does not, watches for a change.
    bool look();
    // True when the last look found the file missing and nothing changed in the watched folder since. Reads
    // only the watch (never blocks, touches no file), so it may run where blocking work may not.
    bool stillMissing();

    const std::filesystem::path& file() const noexcept { return file_; }

private:
    void closeWatch();

    std::filesystem::path file_;
    int watch_ = -1;  // inotify descriptor while the file is known to be missing
};

}  // namespace orvan
