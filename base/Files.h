#pragma once

// File helpers: atomic writes with private permissions, bounded reads, private folders.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "base/Error.h"

namespace orvan {

// A failed file operation. what() names the operation, the path and the system's error text (paths are not
// secrets; contents never appear).
class FileError : public Error {
public:
    FileError(std::string operation, std::filesystem::path path, int errorNumber);
    FileError(std::string operation, std::filesystem::path path, std::string reason);

    const std::filesystem::path& path() const noexcept { return path_; }
    // errno of the failing call, 0 when the failure was not a system call's.
    int errorNumber() const noexcept { return errorNumber_; }

private:
    std::filesystem::path path_;
    int errorNumber_ = 0;
};

// The file holds more than the reader's limit.
class FileTooLargeError : public FileError {
public:
    FileTooLargeError(std::filesystem::path path, std::size_t maxBytes);
    std::size_t maxBytes() const noexcept { return maxBytes_; }

private:
    std::size_t maxBytes_;
};

enum class FileMode {
    privateFile,  // 0600
    publicFile,   // 0644
};

// Writes a uniquely named temporary file in the target's folder, fsyncs it, sets its permissions, renames it
// over the target and fsyncs the folder. On failure the temporary file is removed, the old file (if any) is
// left as it was, and FileError is thrown. The folder must exist.
void writeFileAtomic(const std::filesystem::path& path, const Bytes& data, FileMode mode = FileMode::privateFile);
void writeFileAtomic(const std::filesystem::path& path, std::string_view data, FileMode mode = FileMode::privateFile);

// Whether the missing parents of a private folder are made private too (0700) or readable by all (0755).
enum class PrivateParents { no, yes };
// Creates the folder and any missing parents; the last component gets 0700, also when it already existed.
// An existing last component must be a folder of this user: a symbolic link (never followed there), another
// user's folder or anything else is refused with FileError and left as it is.
void createPrivateDirectory(const std::filesystem::path& path, PrivateParents parents = PrivateParents::no);
// Creates the folder and any missing parents with 0755 (an existing folder keeps its permissions).
void createDirectory(const std::filesystem::path& path);

// The whole file. FileTooLargeError when it holds more than maxBytes (counted while reading, so a file that
// grows is caught too); FileError when it is missing, a folder or unreadable.
Bytes readFile(const std::filesystem::path& path, std::size_t maxBytes);
// nullopt only when nothing exists at the path (ENOENT / ENOTDIR); other failures throw as readFile.
std::optional<Bytes> readFileIfExists(const std::filesystem::path& path, std::size_t maxBytes);
std::string readTextFile(const std::filesystem::path& path, std::size_t maxBytes);

// Removes a file (not a folder); a missing file is fine. Other failures throw FileError.
void removeFileIfExists(const std::filesystem::path& path);
// Size in bytes of a regular file; nullopt when it does not exist or is not a regular file.
std::optional<std::uintmax_t> fileSize(const std::filesystem::path& path);
// chmod / the permission bits (mode & 07777). Throw FileError on failure.
void setPermissions(const std::filesystem::path& path, unsigned mode);
unsigned permissions(const std::filesystem::path& path);

// A fresh folder (mkdtemp under $TMPDIR, else /tmp), removed with everything in it by the destructor.
class TemporaryDirectory {
public:
    TemporaryDirectory();  // throws FileError
    ~TemporaryDirectory();
    TemporaryDirectory(TemporaryDirectory&& other) noexcept;
    TemporaryDirectory& operator=(TemporaryDirectory&& other) noexcept;
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    void remove() noexcept;
    std::filesystem::path path_;
};

}  // namespace orvan
