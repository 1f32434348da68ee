/*
 * Wraps POSIX file calls so that a failure becomes a FileError naming the operation and the path.
 * The public writers share writeAtomic, the readers share readBounded and the folder makers share
 * createDirectories; these three and removeFileIfExists first check that the thread may block.
 * Open descriptors are held by a small owner class, so a throw at any later step still closes
 * them. TemporaryDirectory treats an empty path as owning nothing, and its moves and cleanup rely
 * on that.
 */
#include "base/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/Random.h"
#include "base/async/BlockingGuard.h"  // reading, writing, creating and removing refuse a loop's thread

namespace orvan {

namespace {

std::string describe(const std::string& operation, const std::filesystem::path& path, const std::string& reason) {
    return operation + " \"" + path.string() + "\" failed: " + reason;
}

// Sole owner of a descriptor; a negative value means there is nothing left to close. Copying is
// deleted because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports close's error (0 on success).
    int close() {
        const int fd = fd_;
        // Given up before the call, so the destructor never closes this number again, even when
        // close reports an error. By then the system may have handed the number to another open.
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

std::string randomSuffix() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const Bytes random = secureRandomBytes(12);
    std::string out;
    // One character per byte: 35 gives z and 36 wraps to 0. Names need not be perfectly unique,
    // since the caller opens with O_EXCL and tries again.
    for (auto b : random) out += digits[b % 36];
    return out;
}

// One write may take fewer bytes than asked, so the loop goes on from what was accepted. The path
// serves only the error text and is the target, not the temporary file.
void writeAll(int fd, const std::uint8_t* data, std::size_t size, const std::filesystem::path& path) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("write", path, errno);
        }
        written += static_cast<std::size_t>(n);
    }
}

// A rename is a change to the folder, so syncing the file alone would not make the new name
// survive a crash. EINVAL is let through because some file systems cannot sync a folder.
void fsyncDirectory(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FileError("open folder", folder, errno);
    FileDescriptor guard(fd);
    if (::fsync(fd) != 0 && errno != EINVAL) throw FileError("fsync folder", folder, errno);
}

void writeAtomic(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size, FileMode mode) {
    assertBlockingAllowed("writeFileAtomic");
    // A path that ends in "/" has an empty file name.
    if (path.filename().empty()) throw FileError("write", path, "no file name");
    // A bare name such as "state.json" has no parent, and an empty folder path could not be opened
    // for the final sync.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const mode_t permissions = mode == FileMode::privateFile ? 0600 : 0644;

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // It must lie beside the target, since rename cannot cross file systems. "state.json"
        // gives ".state.json.", twelve random characters and ".tmp".
        temporary = folder / ("." + path.filename().string() + "." + randomSuffix() + ".tmp");
        // O_EXCL refuses a name that exists, even as a link, and only that case is tried again.
        // The file starts at 0600, so nobody else can open it before its final mode is set.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) throw FileError("create temporary file for", path, errno);
    }
    if (fd < 0) throw FileError("create temporary file for", path, EEXIST);

    FileDescriptor file(fd);
    try {
        // The order matters: contents and mode are complete and synced before the rename makes
        // them visible under the target's name. Closing first lets a late write error surface
        // while the old file is still in place.
        writeAll(fd, data, size, path);
        if (::fchmod(fd, permissions) != 0) throw FileError("chmod", path, errno);
        if (::fsync(fd) != 0) throw FileError("fsync", path, errno);
        if (const int error = file.close(); error != 0) throw FileError("close", path, error);
        if (::rename(temporary.c_str(), path.c_str()) != 0) throw FileError("rename into", path, errno);
    } catch (...) {
        // When close or rename failed, the descriptor is already given up and must not be closed
        // again.
        if (file.get() >= 0) file.close();
        ::unlink(temporary.c_str());
        throw;
    }
    fsyncDirectory(folder);
}

// Makes `path` private: opened without following a link, it must be a folder of this user, and only then
// gets `mode`. A link, another user's folder or anything else is refused and left untouched.
void tightenFolder(const std::filesystem::path& path, mode_t mode) {
    // The checks and the chmod below go through this descriptor, so they act on one and the same
    // folder even if the path is replaced meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved because lstat overwrites errno. With O_DIRECTORY a link may be reported as ENOTDIR
        // instead of ELOOP, so lstat decides which message fits.
        const int error = errno;
        struct stat info {};
        if (error == ELOOP || (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)))
            throw FileError("create folder", path, "a symbolic link stands there");
        throw FileError("create folder", path, error);
    }
    FileDescriptor folder(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw FileError("stat", path, errno);
    if (info.st_uid != ::geteuid()) throw FileError("create folder", path, "the folder there belongs to another user");
    if ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) throw FileError("chmod", path, errno);
}

// Walks from the first component down, making each missing folder. forceLastMode decides what
// happens to a last folder that already exists: it is checked and tightened, or only has to be a
// folder.
void createDirectories(const std::filesystem::path& path, mode_t lastMode, bool forceLastMode, mode_t parentMode) {
    assertBlockingAllowed("createDirectory");
    if (path.empty()) throw FileError("create folder", path, "empty path");
    std::filesystem::path current;
    // Works on the text alone: "a/../b" becomes "b", and "a" is neither created nor looked at.
    const std::filesystem::path normal = path.lexically_normal();
    std::vector<std::filesystem::path> parts(normal.begin(), normal.end());
    while (!parts.empty() && parts.back().empty()) parts.pop_back();  // a trailing "/"
    for (std::size_t i = 0; i < parts.size(); ++i) {
        current /= parts[i];
        const bool last = i + 1 == parts.size();
        const mode_t mode = last ? lastMode : parentMode;
        // Trying mkdir first leaves no gap between a check and the creation; a folder that another
        // process makes in between just counts as existing.
        if (::mkdir(current.c_str(), mode) == 0) {
            // mkdir's mode is filtered by the umask: the folder asked for and private parents get it exactly.
            if (last || (mode & 077) == 0) tightenFolder(current, mode);
            continue;
        }
        const int error = errno;
        if (error != EEXIST) throw FileError("create folder", current, error);
        if (last && forceLastMode) {
            tightenFolder(current, lastMode);
            continue;
        }
        // A folder on the way may be a link to a folder (a moved home, for one).
        struct stat info {};
        // stat follows links, so a link that leads nowhere fails here, although mkdir reported
        // that the name exists.
        if (::stat(current.c_str(), &info) != 0) throw FileError("stat", current, errno);
        if (!S_ISDIR(info.st_mode)) throw FileError("create folder", current, ENOTDIR);
    }
}

// Reads up to maxBytes; FileTooLargeError when one more byte is there. nullopt when nothing exists at
// the path and allowMissing.
std::optional<Bytes> readBounded(const std::filesystem::path& path, std::size_t maxBytes, bool allowMissing) {
    assertBlockingAllowed("readFile");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // ENOTDIR means that a parent in the path is a file, so nothing can exist below it.
        if (allowMissing && (error == ENOENT || error == ENOTDIR)) return std::nullopt;
        throw FileError("open", path, error);
    }
    FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw FileError("stat", path, errno);
    // Opening a folder for reading succeeds, so it has to be refused here.
    if (S_ISDIR(info.st_mode)) throw FileError("read", path, EISDIR);
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        throw FileTooLargeError(path, maxBytes);

    Bytes out;
    // The size check above keeps this reservation within maxBytes. Devices and pipes give no
    // usable size and start from 0.
    std::size_t expected = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
    out.reserve(expected);
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("read", path, errno);
        }
        if (n == 0) break;
        // out never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 10 and 8
        // bytes held, a read of 3 is more than the 2 left and throws.
        if (static_cast<std::size_t>(n) > maxBytes - out.size()) throw FileTooLargeError(path, maxBytes);
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

}  // namespace

// The base is initialized first, so describe reads the path before it is moved into path_.
FileError::FileError(std::string operation, std::filesystem::path path, int errorNumber)
    : Error(describe(operation, path, std::strerror(errorNumber))), path_(std::move(path)), errorNumber_(errorNumber) {}

FileError::FileError(std::string operation, std::filesystem::path path, std::string reason)
    : Error(describe(operation, path, reason)), path_(std::move(path)) {}

FileTooLargeError::FileTooLargeError(std::filesystem::path path, std::size_t maxBytes)
    : FileError("read", std::move(path), "larger than " + std::to_string(maxBytes) + " bytes"), maxBytes_(maxBytes) {}

void writeFileAtomic(const std::filesystem::path& path, const Bytes& data, FileMode mode) {
    writeAtomic(path, data.data(), data.size(), mode);
}

void writeFileAtomic(const std::filesystem::path& path, std::string_view data, FileMode mode) {
    writeAtomic(path, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), mode);
}

void createPrivateDirectory(const std::filesystem::path& path, PrivateParents parents) {
    createDirectories(path, 0700, true, parents == PrivateParents::yes ? 0700 : 0755);
}

// An existing last folder keeps its mode, but a new one gets exactly 0755 whatever the umask.
void createDirectory(const std::filesystem::path& path) { createDirectories(path, 0755, false, 0755); }

// Without allowMissing a missing file throws, so the optional always holds a value here.
Bytes readFile(const std::filesystem::path& path, std::size_t maxBytes) { return *readBounded(path, maxBytes, false); }

std::optional<Bytes> readFileIfExists(const std::filesystem::path& path, std::size_t maxBytes) {
    return readBounded(path, maxBytes, true);
}

std::string readTextFile(const std::filesystem::path& path, std::size_t maxBytes) {
    return toString(readFile(path, maxBytes));
}

void removeFileIfExists(const std::filesystem::path& path) {
    assertBlockingAllowed("removeFileIfExists");
    // Only ENOENT counts as missing; a path below a regular file gives ENOTDIR and throws, unlike
    // in readFileIfExists.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw FileError("remove", path, errno);
}

std::optional<std::uintmax_t> fileSize(const std::filesystem::path& path) {
    struct stat info {};
    // Any stat failure gives nullopt, also one caused by a folder that may not be searched.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uintmax_t>(info.st_size);
}

void setPermissions(const std::filesystem::path& path, unsigned mode) {
    if (::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0) throw FileError("chmod", path, errno);
}

unsigned permissions(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw FileError("stat", path, errno);
    return static_cast<unsigned>(info.st_mode & 07777);
}

TemporaryDirectory::TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orvan-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer with a
    // closing NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw FileError("create temporary folder", pattern, errno);
    path_ = buffer.data();
}

TemporaryDirectory::~TemporaryDirectory() { remove(); }

TemporaryDirectory::TemporaryDirectory(TemporaryDirectory&& other) noexcept : path_(std::move(other.path_)) {
    // A moved-from path has no guaranteed value; clearing it keeps the other object's destructor
    // away from the folder.
    other.path_.clear();
}

TemporaryDirectory& TemporaryDirectory::operator=(TemporaryDirectory&& other) noexcept {
    if (this != &other) {
        // The folder held so far is deleted before the new one is taken over. Without the self
        // check, assigning an object to itself would delete its own folder.
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

void TemporaryDirectory::remove() noexcept {
    if (path_.empty()) return;
    std::error_code error;
    // Tests may leave read-only folders behind; make everything writable so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // The iterator enters a folder only on the next increment, so this chmod comes in time.
        // Links are left out because chmod would change the folder they point at.
        if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path_.c_str(), 0700);
    error.clear();
    std::filesystem::remove_all(path_, error);
    path_.clear();
}

}  // namespace orvan
