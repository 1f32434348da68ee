/*
 * Turns the bytes of a DOCX, XLSX or PPTX package into one text under a fixed header. extract()
 * opens a Package, which indexes the entries once, and parsePart() then reads one part at a time
 * and runs it through the XML parser into an XMLText collector. For slides and sheets, the main
 * part gives the order and the ids, the relationships part maps ids to targets, and resolve()
 * turns a target into an entry path. Archive and parser are reached through a table of functions
 * from a separately loaded module. Limits and cancellation are enforced while parts are read, and
 * Output caps the collected text.
 */
#include "chat/documents/OfficeExtractor.h"

#include <zlib.h>

#include <array>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/Text.h"
#include "chat/documents/XMLText.h"
#include "chat/documents/office/OfficeReadingModule.h"
#include "os/paths/AppModules.h"

namespace orvan {
namespace {

constexpr const char* kModuleName = "liborvan_office_reader.so";

// The module's functions, loaded once per process; the module stays loaded. Throws OfficeReaderMissingError
// when it cannot be found or loaded.
const OrvanOfficeFunctions& moduleFunctions() {
    // The lock is held through the load, so threads that arrive together load the module once.
    // Only success is remembered: after a failure the pointer is still null and the next call
    // tries again.
    static std::mutex mutex;
    static const OrvanOfficeFunctions* functions = nullptr;
    std::lock_guard lock(mutex);
    if (functions != nullptr) return *functions;
#ifdef ORVAN_OFFICE_READER_MODULE
    constexpr std::string_view buildCopy = ORVAN_OFFICE_READER_MODULE;
#else
    constexpr std::string_view buildCopy;
#endif
    std::string why;
    functions = loadAppModuleTable<OrvanOfficeFunctionsFunction>(kModuleName, buildCopy, kOrvanOfficeFunctionsSymbol,
                                                                 kOrvanOfficeModuleVersion, "Office reading", why);
    if (functions == nullptr)
        throw OfficeReaderMissingError("Office reading is not installed (" + why + "); reinstall the app");
    return *functions;
}

ZipArchiveError zipError(const OrvanZipError& error) { return ZipArchiveError(error.code, error.message); }

// What the archive's directory says about an entry; the size is a declaration, not a measured
// length.
struct Entry {
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    int type = orvanZipFile;
};

// A package opened read-only from memory, its entries indexed by path.
class Package {
public:
    // Opens and indexes at once, so a package over the entry or size limits is refused before any
    // part is inflated.
    Package(const Bytes& bytes, std::stop_token stop) : module_(moduleFunctions()), stop_(std::move(stop)) {
        OrvanZipError error{};
        archive_.reset(module_.openArchive(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &error));
        if (archive_ == nullptr) throw zipError(error);
        index();
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const OrvanOfficeFunctions& module() const { return module_; }

    bool has(const std::string& path) const { return entries_.contains(path); }

    // The whole uncompressed part, read in chunks with every limit checked as the chunks arrive.
    std::string read(const std::string& path) {
        checkCancelled();
        const auto found = entries_.find(path);
        // A missing part and an entry that is not a regular file, such as a folder, are treated
        // alike.
        if (found == entries_.end() || found->second.type != orvanZipFile) throw OfficeError::damaged();
        const Entry& entry = found->second;

        OrvanZipError error{};
        // The owner closes the entry on every way out, including the exceptions thrown from the
        // loop.
        std::unique_ptr<OrvanZipEntryReader, void (*)(OrvanZipEntryReader*)> file(
            module_.openEntry(archive_.get(), entry.index, &error), module_.closeEntry);
        if (file == nullptr) throw zipError(error);
        std::string part;
        uLong crc = crc32(0L, Z_NULL, 0);
        std::array<char, OfficeExtractor::readBufferBytes> chunk{};
        for (;;) {
            const std::int64_t n = module_.readEntry(file.get(), chunk.data(), chunk.size(), &error);
            if (n < 0) {
                // The reader checks the delivered bytes against the entry's stored CRC-32 and size at the end:
                // a mismatch is a damaged package, not a fault of the reader.
                if (error.damaged != 0) throw OfficeError::damaged();
                throw zipError(error);
            }
            if (n == 0) break;
            checkCancelled();
            const auto count = static_cast<std::uint64_t>(n);
            // Counts over the whole package, not per part, so reading the same part twice counts
            // twice. Both limits use the bytes that really arrive and are tested before the chunk
            // is appended.
            read_ += count;
            if (read_ > OfficeExtractor::maximumPackageBytes) throw OfficeError::limit();
            if (part.size() + count > OfficeExtractor::maximumPartBytes) throw OfficeError::limit();
            part.append(chunk.data(), static_cast<std::size_t>(n));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(n));
        }
        // The checksum computed over the chunks must match the directory's; only then is the text
        // handed on.
        if (crc != entry.crc) throw OfficeError::damaged();
        return part;
    }

    void checkCancelled() const {
        if (stop_.stop_requested()) throw CancellationError();
    }

private:
    void index() {
        OrvanZipError error{};
        const std::int64_t count = module_.entryCount(archive_.get(), &error);
        if (count < 0) throw zipError(error);
        std::uint64_t declared = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            // Tested before adding, so exactly maximumEntries entries are accepted and the next
            // one is refused.
            if (entries_.size() >= OfficeExtractor::maximumEntries) throw OfficeError::limit();
            OrvanZipEntry stat{};
            if (module_.entry(archive_.get(), static_cast<std::uint64_t>(i), &stat, &error) == 0) throw zipError(error);
            std::string path = stat.name;
            // Parts are looked up by path, so a second entry with the same path would make it
            // unclear which one is meant.
            if (entries_.contains(path)) throw OfficeError::limit();
            declared += stat.size;
            if (declared > OfficeExtractor::maximumPackageBytes) throw OfficeError::limit();
            entries_.emplace(std::move(path), Entry{static_cast<std::uint64_t>(i), stat.size, stat.crc, stat.type});
        }
    }

    const OrvanOfficeFunctions& module_;
    // Initialised from module_, which therefore has to be declared before it.
    std::unique_ptr<OrvanZipArchive, void (*)(OrvanZipArchive*)> archive_{nullptr, module_.closeArchive};
    std::map<std::string, Entry> entries_;
    std::uint64_t read_ = 0;  // bytes read out of the package in this extraction
    std::stop_token stop_;
};

// The parser's events, handed to the collector of the part.
int onStart(void* context, const char* name, const char** attributes) {
    XMLText::Attributes list;
    // The attributes arrive as one flat array of alternating names and values that ends with a
    // null pointer, hence the step of two.
    for (const char** a = attributes; a != nullptr && a[0] != nullptr && a[1] != nullptr; a += 2)
        list.emplace_back(a[0], a[1]);
    return static_cast<XMLText*>(context)->startElement(name, list) ? 1 : 0;
}

int onEnd(void* context, const char* name) { return static_cast<XMLText*>(context)->endElement(name) ? 1 : 0; }

int onCharacters(void* context, const char* data, int length) {
    return static_cast<XMLText*>(context)->characters(std::string_view(data, static_cast<std::size_t>(length))) ? 1 : 0;
}

// This event has no return value to stop the parser with, so the refusal is left with the
// collector.
void onDeclaration(void* context) { static_cast<XMLText*>(context)->fail(OfficeError::damaged()); }

constexpr OrvanXMLHandlers kHandlers{&onStart, &onEnd, &onCharacters, &onDeclaration};

// Reads one part, parses it in the given mode and returns the collector with what it gathered. The
// shared strings matter to cells that refer to them by index and are left out for other parts.
std::unique_ptr<XMLText> parsePart(Package& package, const std::string& path, XMLText::Mode mode,
                                   std::vector<std::string> shared = {}) {
    const std::string part = package.read(path);
    const auto declares = [](std::string_view text) {
        return text.find("<!DOCTYPE") != std::string_view::npos || text.find("<!ENTITY") != std::string_view::npos;
    };
    // A part that is not valid UTF-8 is searched in a sanitised copy; the parser still gets the
    // original bytes.
    if (text::isValidUTF8(part) ? declares(part) : declares(text::sanitizeUTF8(part))) throw OfficeError::damaged();
    // The parser takes the length as an int, so the cast below must not overflow.
    if (part.size() > static_cast<std::size_t>(INT_MAX)) throw OfficeError::limit();

    // Declared before the parser, which keeps a raw pointer to it, and therefore destroyed after
    // it when an exception is thrown.
    auto collector = std::make_unique<XMLText>(mode, std::move(shared));
    const OrvanOfficeFunctions& module = package.module();
    std::unique_ptr<OrvanXMLParser, void (*)(OrvanXMLParser*)> parser(module.createParser(&kHandlers, collector.get()),
                                                                      module.freeParser);
    if (parser == nullptr) throw std::bad_alloc();
    const int parsed = module.parse(parser.get(), part.data(), static_cast<int>(part.size()));
    // Looked at before the parser's result: a collector's refusal may be more exact, such as a
    // limit, and would otherwise be reported as damage.
    if (collector->failure) throw *collector->failure;
    if (parsed == 0) throw OfficeError::damaged();
    return collector;
}

// A relationship target as a path inside the package, which must lie in base/folder/.
std::string resolve(std::string_view target, std::string_view base, std::string_view folder) {
    // A leading slash means from the package root; otherwise the target is relative to the base.
    // With base "ppt", both "/ppt/slides/slide1.xml" and "slides/slide1.xml" become
    // "ppt/slides/slide1.xml".
    std::string path = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                : std::string(base) + "/" + std::string(target);
    const std::string prefix = std::string(base) + "/" + std::string(folder) + "/";
    if (!path.starts_with(prefix)) throw OfficeError::damaged();
    std::size_t start = 0;
    // Walks the path segment by segment, because the prefix alone is not enough:
    // "ppt/slides/../x.xml" starts correctly but leaves the folder. Names that merely contain two
    // dots, such as "a..b", pass.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (std::string_view(path).substr(start, end - start) == "..") throw OfficeError::damaged();
        start = end + 1;
    }
    if (path.find_first_of("\\:%") != std::string::npos) throw OfficeError::damaged();
    return path;
}

class Output {
public:
    void append(const std::string& block) {
        // A blank block is dropped whole, so a document without words leaves only the header. The
        // header counts towards the text limit.
        if (text::trimWhitespace(block).empty()) return;
        if (text_.size() + block.size() > OfficeExtractor::maximumTextBytes) throw OfficeError::limit();
        text_ += block;
    }
    // Comparing lengths is enough, since the text starts as the header and only ever grows.
    bool onlyHeader() const { return text_.size() == OfficeExtractor::header.size(); }
    std::string take() { return std::move(text_); }

private:
    std::string text_{OfficeExtractor::header};
};

// The reference points into the relationships, which must outlive its use.
const std::string& targetOf(const XMLText& relationships, const std::string& id) {
    const auto found = relationships.relationships.find(id);
    if (found == relationships.relationships.end()) throw OfficeError::damaged();
    return found->second;
}

}  // namespace

std::string OfficeExtractor::extract(const Bytes& bytes, std::string_view extension, std::stop_token stop) {
    // The comparison is exact, so callers pass the extension in lower case and without a dot.
    if (extension != "docx" && extension != "xlsx" && extension != "pptx") throw OfficeError::unsupported();
    Package package(bytes, std::move(stop));
    Output output;
    using Mode = XMLText::Mode;

    if (extension == "docx") {
        output.append(parsePart(package, "word/document.xml", Mode::document)->text);
    } else if (extension == "pptx") {
        const auto presentation = parsePart(package, "ppt/presentation.xml", Mode::presentation);
        const auto relationships = parsePart(package, "ppt/_rels/presentation.xml.rels", Mode::relationships);
        // Slides are numbered by their place in the presentation, not by file name. The heading is
        // never blank, so a slide without text still appears.
        for (std::size_t i = 0; i < presentation->slideIDs.size(); ++i) {
            const std::string path = resolve(targetOf(*relationships, presentation->slideIDs[i]), "ppt", "slides");
            const auto slide = parsePart(package, path, Mode::document);
            output.append("\nSlide " + std::to_string(i + 1) + "\n" + slide->text);
        }
    } else {
        std::vector<std::string> shared;
        // The shared strings are optional in a workbook, but they have to be read before the
        // sheets that point into them.
        if (package.has("xl/sharedStrings.xml"))
            shared = std::move(parsePart(package, "xl/sharedStrings.xml", Mode::strings)->strings);
        const auto workbook = parsePart(package, "xl/workbook.xml", Mode::workbook);
        const auto relationships = parsePart(package, "xl/_rels/workbook.xml.rels", Mode::relationships);
        for (const auto& [name, id] : workbook->sheets) {
            const std::string path = resolve(targetOf(*relationships, id), "xl", "worksheets");
            // Each sheet gets its own copy of the shared strings, as the next sheet needs them
            // again.
            const auto sheet = parsePart(package, path, Mode::sheet, shared);
            output.append("\nSheet: " + name + " \u2014 stored values; formulas are not recalculated\n" + sheet->text);
        }
    }
    if (output.onlyHeader()) throw OfficeError::damaged();
    return output.take();
}

}  // namespace orvan
