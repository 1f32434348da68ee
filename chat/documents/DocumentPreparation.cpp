/*
 * Turns a file or a block of bytes into a PreparedDocument with its text, or throws the reason it
 * cannot. Both prepare() overloads go through runQueued, which puts the work on one serial queue
 * and turns the task's cancellation into a stop request; extract() does the same work directly on
 * the calling thread. All paths meet in extractWith, which picks the extractor and applies the
 * checks on size, emptiness and time.
 */
#include "chat/documents/DocumentPreparation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/Files.h"
#include "base/Text.h"
#include "base/async/Cancellation.h"
#include "base/async/Clock.h"
#include "base/async/Offload.h"
#include "base/async/SerialQueue.h"
#include "chat/documents/ContentType.h"
#include "chat/documents/ExtractionControl.h"
#include "chat/documents/OfficeExtractor.h"
#include "chat/documents/PdfText.h"

namespace orvan {
namespace {

// What an extraction needs; shared with the work running on the queue.
struct Core {
    // Not owned: a clock passed in the options must outlive the work that uses it.
    Clock* clock = nullptr;
    std::shared_ptr<TextRecognizer> recognizer;
};

// "Report.PDF" gives "pdf"; "README" and a dot file such as ".profile" give an empty string.
std::string lowerCaseExtension(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return text::asciiLowercased(extension);
}

bool isTextExtension(std::string_view extension) {
    const auto& list = DocumentPreparation::textExtensions;
    return std::find(list.begin(), list.end(), extension) != list.end();
}

PreparedDocument extractWith(const Core& core, const Bytes& bytes, const std::string& name,
                             std::optional<std::string> type, std::stop_token stop) {
    const std::string extension = lowerCaseExtension(name);
    // A type the caller gives wins over the one looked up from the name.
    if (!type) type = content_type::forExtension(extension);
    if (bytes.size() > DocumentPreparation::maximumFileBytes) throw DocumentError::tooLarge();
    if (stop.stop_requested()) throw CancellationError();
    // The deadline starts here, when the work runs, so time spent waiting in the queue does not
    // count.
    const ExtractionControl control{stop, core.clock,
                                    core.clock->monotonicNow() + seconds(DocumentPreparation::deadlineSeconds)};

    std::string text;
    // The extension is tested first, so an Office file is treated as one whatever its type says.
    // This extractor is given only the stop token; the deadline is applied to it after it returns.
    if (DocumentPreparation::isOfficeExtension(extension)) {
        text = OfficeExtractor::extract(bytes, extension, stop);
    } else if (type && content_type::isPDF(*type)) {
        text = pdf_text::extract(bytes, control, *core.recognizer);
    } else {
        // Either sign of text is enough: a text type, or an extension in the list for files whose
        // type is missing or different.
        if (!(type && content_type::isText(*type)) && !isTextExtension(extension)) throw DocumentError::unsupported();
        const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // A zero byte is valid UTF-8, so it needs its own test.
        if (!text::isValidUTF8(view) || view.find('\0') != std::string_view::npos) throw DocumentError::encoding();
        text = std::string(view);
    }

    // The order decides which reason is reported: cancellation comes first, and a text that is
    // both empty and late is reported as empty.
    control.checkCancelled();
    if (text::trimWhitespace(text).empty()) throw DocumentError::empty();
    if (control.pastDeadline()) throw DocumentError::timeout();
    return PreparedDocument(name, std::move(text));
}

// At most `limit` bytes of the file; fewer when it ends sooner.
Bytes readAtMost(const std::filesystem::path& path, std::size_t limit) {
    // Non-blocking, so that a file swapped for a pipe after the check cannot hold the thread.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw FileError("open", path, errno);
    // Closes the descriptor on each way out, including a failed read or allocation.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    Bytes bytes;
    // Reserves at most 1 MiB ahead; a larger file grows the buffer as it is read.
    bytes.reserve(std::min<std::size_t>(limit, 1 << 20));
    std::uint8_t chunk[65536];
    while (bytes.size() < limit) {
        // Never asks for more than is left: with a limit of 100000 and full reads, 65536 bytes and
        // then 34464.
        const std::size_t want = std::min(sizeof chunk, limit - bytes.size());
        const ssize_t n = ::read(fd, chunk, want);
        if (n < 0) {
            // A signal interrupted the call before any data was read, so it is simply repeated.
            if (errno == EINTR) continue;
            throw FileError("read", path, errno);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

PreparedDocument prepareFile(const Core& core, const std::filesystem::path& path, std::stop_token stop) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw FileError("read the attributes of", path, errno);
    if (!S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > DocumentPreparation::maximumFileBytes)
        throw DocumentError::tooLarge();
    if (stop.stop_requested()) throw CancellationError();
    const std::string name = path.filename().string();
    const std::optional<std::string> type = content_type::forExtension(lowerCaseExtension(name));
    // Refused before the contents are read. Only this path tests for images; extractWith does not.
    if (type && content_type::isImage(*type)) throw DocumentError::unsupported();
    // One byte over the limit, so that a file that grew after the size was checked comes out too
    // large in extractWith instead of being cut off unnoticed.
    const Bytes bytes = readAtMost(path, DocumentPreparation::maximumFileBytes + 1);
    return extractWith(core, bytes, name, type, std::move(stop));
}

// Runs `work` on the preparation's queue; the calling task's cancellation reaches it as a stop request.
template <class Work>
Task<PreparedDocument> runQueued(std::shared_ptr<SerialQueue> queue, std::shared_ptr<const Core> core, Work work) {
    // The parameters are taken by value, so the coroutine itself keeps the queue and the core
    // alive while it is suspended. The stop source is shared because the cancellation handler
    // needs it as well as the work.
    auto source = std::make_shared<std::stop_source>();
    co_return co_await onCancel([source] { source->request_stop(); },
                                offload(*queue, [core = std::move(core), work = std::move(work),
                                                 stop = source->get_token()]() { return work(*core, stop); }));
}

}  // namespace

struct DocumentPreparation::State {
    std::shared_ptr<const Core> core;
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>();  // one preparation at a time
};

bool DocumentPreparation::isOfficeExtension(std::string_view extension) {
    return std::find(officeExtensions.begin(), officeExtensions.end(), extension) != officeExtensions.end();
}

DocumentPreparation::DocumentPreparation() : DocumentPreparation(Options{}) {}

DocumentPreparation::DocumentPreparation(Options options) : state_(std::make_shared<State>()) {
    auto core = std::make_shared<Core>();
    // A missing clock or recognizer is replaced here, so extractWith can use both without testing
    // them.
    core->clock = options.clock != nullptr ? options.clock : &systemClock();
    core->recognizer = options.recognizer != nullptr ? std::move(options.recognizer) : makeTextRecognizer();
    state_->core = std::move(core);
}

DocumentPreparation::~DocumentPreparation() = default;

DocumentPreparation& DocumentPreparation::shared() {
    static DocumentPreparation* instance = new DocumentPreparation();  // lives as long as the process
    return *instance;
}

Task<PreparedDocument> DocumentPreparation::prepare(std::filesystem::path file) {
    // Captures the path and not `this`: the task holds its own shares of the state and may outlive
    // the object.
    return runQueued(state_->queue, state_->core, [file = std::move(file)](const Core& core, std::stop_token stop) {
        return prepareFile(core, file, std::move(stop));
    });
}

Task<PreparedDocument> DocumentPreparation::prepare(Bytes bytes, std::string name, std::optional<std::string> type) {
    return runQueued(
        state_->queue, state_->core,
        [bytes = std::move(bytes), name = std::move(name), type = std::move(type)](
            const Core& core, std::stop_token stop) { return extractWith(core, bytes, name, type, std::move(stop)); });
}

PreparedDocument DocumentPreparation::extract(const Bytes& bytes, const std::string& name,
                                              std::optional<std::string> type, std::stop_token stop) const {
    // Bypasses the queue, so it can run at the same time as a queued preparation and shares the
    // recognizer with it.
    return extractWith(*state_->core, bytes, name, std::move(type), std::move(stop));
}

}  // namespace orvan
