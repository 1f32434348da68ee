#include "chat/documents/OfficeExtractor.h"

#include <expat.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/Text.h"
#include "chat/documents/XMLText.h"

namespace orvan {
namespace {

ZipArchiveError zipError(zip_error_t* error) {
    return ZipArchiveError(zip_error_code_zip(error), zip_error_strerror(error));
}

// Builds the reader's error and releases what the reader keeps for it.
ZipArchiveError takeZipError(zip_error_t* error) {
    ZipArchiveError out = zipError(error);
    zip_error_fini(error);
    return out;
}

enum class EntryType { file, directory, link };

struct Entry {
    zip_uint64_t index = 0;
    zip_uint64_t size = 0;
    zip_uint32_t crc = 0;
    EntryType type = EntryType::file;
};

// A package opened read-only from memory, its entries indexed by path.
class Package {
public:
    Package(const Bytes& bytes, std::stop_token stop) : stop_(std::move(stop)) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0, &error);
        if (source == nullptr) throw takeZipError(&error);
        archive_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        if (archive_ == nullptr) {
            zip_source_free(source);
            throw takeZipError(&error);
        }
        zip_error_fini(&error);
        index();
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool has(const std::string& path) const { return entries_.contains(path); }

    // The whole uncompressed part, read in chunks with every limit checked as the chunks arrive.
    std::string read(const std::string& path) {
        checkCancelled();
        const auto found = entries_.find(path);
        if (found == entries_.end() || found->second.type != EntryType::file) throw OfficeError::damaged();
        const Entry& entry = found->second;

        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive_.get(), entry.index, 0),
                                                                &zip_fclose);
        if (file == nullptr) throw zipError(zip_get_error(archive_.get()));
        std::string part;
        uLong crc = crc32(0L, Z_NULL, 0);
        std::array<char, OfficeExtractor::readBufferBytes> chunk{};
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), chunk.data(), chunk.size());
            if (n < 0) {
                zip_error_t* error = zip_file_get_error(file.get());
                // The reader checks the delivered bytes against the entry's stored CRC-32 and size at the end:
                // a mismatch is a damaged package, not a fault of the reader.
                const int code = zip_error_code_zip(error);
                if (code == ZIP_ER_CRC || code == ZIP_ER_INCONS) throw OfficeError::damaged();
                throw zipError(error);
            }
            if (n == 0) break;
            checkCancelled();
            const auto count = static_cast<std::uint64_t>(n);
            read_ += count;
            if (read_ > OfficeExtractor::maximumPackageBytes) throw OfficeError::limit();
            if (part.size() + count > OfficeExtractor::maximumPartBytes) throw OfficeError::limit();
            part.append(chunk.data(), static_cast<std::size_t>(n));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(n));
        }
        if (crc != entry.crc) throw OfficeError::damaged();
        return part;
    }

    void checkCancelled() const {
        if (stop_.stop_requested()) throw CancellationError();
    }

private:
    void index() {
        const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
        if (count < 0) throw zipError(zip_get_error(archive_.get()));
        std::uint64_t declared = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            if (entries_.size() >= OfficeExtractor::maximumEntries) throw OfficeError::limit();
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
                (stat.valid & ZIP_STAT_NAME) == 0)
                throw zipError(zip_get_error(archive_.get()));
            std::string path = stat.name;
            if (entries_.contains(path)) throw OfficeError::limit();
            declared += (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
            if (declared > OfficeExtractor::maximumPackageBytes) throw OfficeError::limit();
            Entry entry;
            entry.index = static_cast<zip_uint64_t>(i);
            entry.size = stat.size;
            entry.crc = (stat.valid & ZIP_STAT_CRC) != 0 ? stat.crc : 0;
            entry.type = typeOf(static_cast<zip_uint64_t>(i), path);
            entries_.emplace(std::move(path), entry);
        }
    }

    EntryType typeOf(zip_uint64_t index, const std::string& path) const {
        if (!path.empty() && path.back() == '/') return EntryType::directory;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive_.get(), index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            if (S_ISLNK(mode)) return EntryType::link;
            if (S_ISDIR(mode)) return EntryType::directory;
        }
        return EntryType::file;
    }

    std::unique_ptr<zip_t, decltype(&zip_discard)> archive_{nullptr, &zip_discard};
    std::map<std::string, Entry> entries_;
    std::uint64_t read_ = 0;  // bytes read out of the package in this extraction
    std::stop_token stop_;
};

// One parse: the parser and the collector it feeds.
struct Parse {
    XML_Parser parser = nullptr;
    XMLText* text = nullptr;

    void stopIf(bool keepGoing) const {
        if (!keepGoing) XML_StopParser(parser, XML_FALSE);
    }
    // Document type and entity declarations are refused wherever they appear and in whatever encoding, so no
    // entity is ever defined, let alone expanded.
    void refuseDeclaration() const {
        text->fail(OfficeError::damaged());
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* parse = static_cast<Parse*>(data);
    XMLText::Attributes list;
    for (const XML_Char** a = attributes; a != nullptr && a[0] != nullptr && a[1] != nullptr; a += 2)
        list.emplace_back(a[0], a[1]);
    parse->stopIf(parse->text->startElement(name, list));
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    auto* parse = static_cast<Parse*>(data);
    parse->stopIf(parse->text->endElement(name));
}

void XMLCALL onCharacters(void* data, const XML_Char* characters, int length) {
    auto* parse = static_cast<Parse*>(data);
    parse->stopIf(parse->text->characters(std::string_view(characters, static_cast<std::size_t>(length))));
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Parse*>(data)->refuseDeclaration();
}

void XMLCALL onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
    static_cast<Parse*>(data)->refuseDeclaration();
}

std::unique_ptr<XMLText> parsePart(Package& package, const std::string& path, XMLText::Mode mode,
                                   std::vector<std::string> shared = {}) {
    const std::string part = package.read(path);
    const auto declares = [](std::string_view text) {
        return text.find("<!DOCTYPE") != std::string_view::npos || text.find("<!ENTITY") != std::string_view::npos;
    };
    if (text::isValidUTF8(part) ? declares(part) : declares(text::sanitizeUTF8(part))) throw OfficeError::damaged();

    auto collector = std::make_unique<XMLText>(mode, std::move(shared));
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                         &XML_ParserFree);
    if (parser == nullptr) throw std::bad_alloc();
    Parse parse{parser.get(), collector.get()};
    XML_SetUserData(parser.get(), &parse);
    XML_SetElementHandler(parser.get(), &onStart, &onEnd);
    XML_SetCharacterDataHandler(parser.get(), &onCharacters);
    XML_SetStartDoctypeDeclHandler(parser.get(), &onDoctype);
    XML_SetEntityDeclHandler(parser.get(), &onEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    if (part.size() > static_cast<std::size_t>(INT_MAX)) throw OfficeError::limit();
    const XML_Status status = XML_Parse(parser.get(), part.data(), static_cast<int>(part.size()), XML_TRUE);
    if (collector->failure) throw *collector->failure;
    if (status != XML_STATUS_OK) throw OfficeError::damaged();
    return collector;
}

// A relationship target as a path inside the package, which must lie in base/folder/.
std::string resolve(std::string_view target, std::string_view base, std::string_view folder) {
    std::string path = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                : std::string(base) + "/" + std::string(target);
    const std::string prefix = std::string(base) + "/" + std::string(folder) + "/";
    if (!path.starts_with(prefix)) throw OfficeError::damaged();
    std::size_t start = 0;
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
        if (text::trimWhitespace(block).empty()) return;
        if (text_.size() + block.size() > OfficeExtractor::maximumTextBytes) throw OfficeError::limit();
        text_ += block;
    }
    bool onlyHeader() const { return text_.size() == OfficeExtractor::header.size(); }
    std::string take() { return std::move(text_); }

private:
    std::string text_{OfficeExtractor::header};
};

const std::string& targetOf(const XMLText& relationships, const std::string& id) {
    const auto found = relationships.relationships.find(id);
    if (found == relationships.relationships.end()) throw OfficeError::damaged();
    return found->second;
}

}  // namespace

std::string OfficeExtractor::extract(const Bytes& bytes, std::string_view extension, std::stop_token stop) {
    if (extension != "docx" && extension != "xlsx" && extension != "pptx") throw OfficeError::unsupported();
    Package package(bytes, std::move(stop));
    Output output;
    using Mode = XMLText::Mode;

    if (extension == "docx") {
        output.append(parsePart(package, "word/document.xml", Mode::document)->text);
    } else if (extension == "pptx") {
        const auto presentation = parsePart(package, "ppt/presentation.xml", Mode::presentation);
        const auto relationships = parsePart(package, "ppt/_rels/presentation.xml.rels", Mode::relationships);
        for (std::size_t i = 0; i < presentation->slideIDs.size(); ++i) {
            const std::string path = resolve(targetOf(*relationships, presentation->slideIDs[i]), "ppt", "slides");
            const auto slide = parsePart(package, path, Mode::document);
            output.append("\nSlide " + std::to_string(i + 1) + "\n" + slide->text);
        }
    } else {
        std::vector<std::string> shared;
        if (package.has("xl/sharedStrings.xml"))
            shared = std::move(parsePart(package, "xl/sharedStrings.xml", Mode::strings)->strings);
        const auto workbook = parsePart(package, "xl/workbook.xml", Mode::workbook);
        const auto relationships = parsePart(package, "xl/_rels/workbook.xml.rels", Mode::relationships);
        for (const auto& [name, id] : workbook->sheets) {
            const std::string path = resolve(targetOf(*relationships, id), "xl", "worksheets");
            const auto sheet = parsePart(package, path, Mode::sheet, shared);
            output.append("\nSheet: " + name + " \u2014 stored values; formulas are not recalculated\n" + sheet->text);
        }
    }
    if (output.onlyHeader()) throw OfficeError::damaged();
    return output.take();
}

}  // namespace orvan
