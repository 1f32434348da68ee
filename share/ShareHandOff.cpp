/*
 * Turns command-line operands into copied files and one link that opens a new chat. `parse` sorts
 * the arguments into items, and `run` sends each item either to the list of texts or, as a path,
 * to `copy`, which writes it below the folder that `shareFolder` derives from the share's id. A
 * refused file becomes a line in `problems` and the loop goes on, so one bad operand does not stop
 * the rest. The link is built last, once the number of copies is known; `discard` finds the same
 * folder again from the result's id.
 */
#include "share/ShareHandOff.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/Text.h"
#include "base/URL.h"
#include "os/paths/AppPaths.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

// A file: URL's local path; none for another host or a path that does not decode.
std::optional<fs::path> fileURLPath(const std::string& text) {
    const auto url = URL::parse(text);
    if (!url || url->scheme() != "file") return std::nullopt;
    if (!url->host().empty() && url->host() != "localhost") return std::nullopt;
    const auto path = percentDecode(url->path());
    if (!path || path->empty() || path->find('\0') != std::string::npos) return std::nullopt;
    return fs::path(*path);
}

// Whether an operand is a link rather than a path: a scheme followed by ":".
bool looksLikeLink(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        // A scheme starts with a letter; digits, "+", "-" and "." count only after it. So
        // "mailto:x" is a link, while "12:30.txt" and "./a:b" stay paths.
        const bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                        (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

// A folder of this user's only, made when missing.
bool privateFolder(const fs::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info {};
    // An existing entry passes only as a real directory owned by the effective user. `lstat` does
    // not follow a symbolic link, so a link to a folder is refused.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// Owns one file descriptor and closes it on each way out of `copy`. It cannot be copied, as two
// owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Leaves -1 behind, so the destructor does not close what the caller has taken over.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Copies exactly `size` bytes, the size measured when the source was opened. The null offsets make
// both calls move the descriptors' own positions, so `sendfile` carries on where `copy_file_range`
// stopped. Either call may move less than asked, hence the loop. An empty file succeeds without a
// call; a source that ends early fails.
bool copyAll(int from, int to, off_t size) {
    off_t done = 0;
    while (done < size) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, static_cast<std::size_t>(size - done), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            // Another file system or kernel: sendfile does the same in the kernel.
            const ssize_t m = ::sendfile(to, from, nullptr, static_cast<std::size_t>(size - done));
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0) return false;
            done += m;
            continue;
        }
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

ShareArguments ShareArguments::parse(const std::vector<std::string>& arguments) {
    ShareArguments out;
    bool operandsOnly = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!operandsOnly && argument == "--") {
            operandsOnly = true;
        } else if (!operandsOnly && argument == "--text") {
            if (i + 1 == arguments.size()) {
                out.problem = "--text needs a text";
                out.items.clear();
                return out;
            }
            // The next argument is taken whatever it looks like: "--text -- a" gives the text "--"
            // and the operand "a".
            out.items.push_back({ShareItem::Kind::text, arguments[++i]});
        } else if (!operandsOnly && argument.size() > 1 && argument[0] == '-') {
            // A lone "-" has size 1 and is therefore an operand, not an unknown option.
            out.problem = "unknown option " + argument + " (a file whose name starts with \"-\" goes after \"--\")";
            out.items.clear();
            return out;
        } else {
            out.items.push_back({ShareItem::Kind::operand, argument});
        }
    }
    return out;
}

ShareHandOff::ShareHandOff(ShareHandOffOptions options) : options_(std::move(options)) {}

// Only works out the path and creates nothing; the folders are made by `copy` when the first file
// needs them.
std::optional<fs::path> ShareHandOff::shareFolder(const std::string& id) const {
    if (!options_.appGroup || options_.appGroup->empty() || !options_.paths) return std::nullopt;
    try {
        return options_.paths->appGroupContainer(*options_.appGroup) / "Share" / id;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> ShareHandOff::copy(const fs::path& source, const fs::path& folder, int slot) {
    // Opened without waiting (a FIFO would hold the copy for ever) and checked as a regular file once open.
    Descriptor from(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (from.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "no such file";
        return std::string("cannot be read (") + std::strerror(errno) + ")";
    }
    struct stat info {};
    if (::fstat(from.get(), &info) != 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
    if (S_ISDIR(info.st_mode)) return "is a folder; only files can be shared";
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    // Non-blocking mode was needed only for the open; the copy itself reads in the ordinary
    // blocking way.
    const int flags = ::fcntl(from.get(), F_GETFL);
    if (flags >= 0) ::fcntl(from.get(), F_SETFL, flags & ~O_NONBLOCK);
    // Read once from start to end: the kernel may read ahead further (as cp asks too).
    (void)::posix_fadvise(from.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::string name = source.filename().string();
    if (name.empty() || name == "." || name == "..") return "has no file name";
    const fs::path slotFolder = folder / std::to_string(slot);
    // `mkdir` makes one level at a time, so the order is container, "Share", id, slot. The slot
    // folder keeps two files of the same name apart, as in "Share/<id>/1/a.txt" and
    // "Share/<id>/2/a.txt".
    if (!privateFolder(folder.parent_path().parent_path()) || !privateFolder(folder.parent_path()) ||
        !privateFolder(folder) || !privateFolder(slotFolder)) {
        return "could not be copied: the share folder " + folder.string() + " cannot be made";
    }
    const fs::path target = slotFolder / name;
    Descriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (to.get() < 0) return std::string("could not be copied (") + std::strerror(errno) + ")";
    // A write error may show only at `close`, so its result counts as part of the copy. `release`
    // keeps the destructor from closing the descriptor again.
    if (!copyAll(from.get(), to.get(), info.st_size) || ::close(to.release()) != 0) {
        // Taken before `unlink`, which may change `errno`.
        const std::string why = std::strerror(errno);
        // A full disk, a read error: nothing half-copied is left for the app.
        ::unlink(target.c_str());
        return "could not be copied (" + why + ")";
    }
    return std::nullopt;
}

void ShareHandOff::discard(const ShareHandOffResult& result) const {
    const std::optional<fs::path> folder = shareFolder(result.shareID);
    if (!folder) return;
    std::error_code ignored;
    // The error code form reports a failed removal without throwing, and a folder that was never
    // made is no error.
    fs::remove_all(*folder, ignored);
}

ShareHandOffResult ShareHandOff::run(const std::vector<ShareItem>& items) {
    ShareHandOffResult result;
    result.shareID = options_.newID();
    const std::optional<fs::path> folder = shareFolder(result.shareID);
    std::vector<std::string> texts;
    for (const ShareItem& item : items) {
        if (item.kind == ShareItem::Kind::text) {
            // Text that is not UTF-8 adds nothing.
            if (text::isValidUTF8(item.value)) texts.push_back(item.value);
            continue;
        }
        std::optional<fs::path> path;
        // Must come before `looksLikeLink`, which would accept "file:" as a scheme and turn the
        // file into chat text.
        if (item.value.rfind("file:", 0) == 0) {
            path = fileURLPath(item.value);
            if (!path) {
                result.problems.push_back(item.value + ": is not a file address of this computer");
                continue;
            }
        } else if (looksLikeLink(item.value)) {
            if (text::isValidUTF8(item.value)) texts.push_back(item.value);
            continue;
        } else {
            path = fs::path(item.value);
            if (path->is_relative()) path = options_.workingDirectory / *path;
        }
        // A file: at most three, copied only into a share folder; a folder's path is no file.
        if (static_cast<std::size_t>(result.copied) >= maximumFiles) {
            result.leftOut.push_back(item.value);
            continue;
        }
        if (!folder) {
            result.problems.push_back(item.value + ": left out, as this build has no share folder");
            continue;
        }
        const std::string written = path->string();
        // An empty operand ends up here as well: joined to the working directory "." it becomes
        // "./".
        if (written.empty() || written.back() == '/') {
            result.problems.push_back(item.value + ": is a folder; only files can be shared");
            continue;
        }
        // The slot follows the number of copies made, so a failed file's slot goes to the next
        // one. With a missing first file and a good second, the second gets slot 1.
        if (const auto problem = copy(*path, *folder, result.copied + 1)) {
            result.problems.push_back(item.value + ": " + *problem);
        } else {
            ++result.copied;
        }
    }
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += "\n\n";
        joined += texts[i];
    }
    // The id goes into the link only if a file was copied; otherwise the link would name a folder
    // with nothing in it.
    result.link =
        shareLink(joined, result.copied > 0 ? std::optional(result.shareID) : std::nullopt, result.leftOut.size());
    result.carriesSomething = result.copied > 0 || !joined.empty();
    return result;
}

std::string shareLink(const std::string& text, const std::optional<std::string>& shareID, std::size_t dropped) {
    std::vector<QueryItem> query;
    // The limit applies to the joined text, not to each item, so later texts are the first to be
    // cut.
    if (!text.empty()) query.push_back({"text", text::graphemePrefix(text, ShareHandOff::maximumText)});
    if (shareID) query.push_back({"share", *shareID});
    // The count is written only beside a share id. Three copies and two files left out give
    // "text", "share", "dropped" = 2 and "from", with "text" absent when empty.
    if (shareID && dropped > 0) query.push_back({"dropped", std::to_string(dropped)});
    query.push_back({"from", "share"});
    return URL::parse("orvan://chat/new")->withQueryItems(query).str();
}

}  // namespace orvan
