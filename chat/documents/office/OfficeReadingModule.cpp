/*
 * Wraps libzip and expat behind a table of plain C function pointers. On the archive side, a
 * caller opens an archive over its own bytes, asks for entries by index, reads an entry through a
 * reader and closes both. On the XML side, expat's events pass through small adapters to the
 * caller's handlers, and a handler's zero return ends the parse. Handles are heap objects that the
 * caller gives back through the matching close or free function. Allocation here uses nothrow new
 * or catches bad_alloc, so running out of memory is reported as a null or zero result.
 */
#include <expat.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <new>
#include <string>

#include "chat/documents/office/OfficeReadingModule.h"

struct OrvanZipArchive {
    zip_t* archive = nullptr;
    std::string name;  // the last entry's name, kept for the caller
};

struct OrvanZipEntryReader {
    zip_file_t* file = nullptr;
};

// Registered with expat as its user data, so its address must stay the same for as long as the
// parser lives.
struct OrvanXMLParser {
    XML_Parser parser = nullptr;
    OrvanXMLHandlers handlers{};
    void* context = nullptr;
};

namespace {

// Copies the message into the caller's struct, cut to 255 characters if need be, because libzip's
// string belongs to the error object. Call it before that object is finalised.
void describe(zip_error_t* from, OrvanZipError* error) {
    if (error == nullptr) return;
    error->code = zip_error_code_zip(from);
    error->damaged = error->code == ZIP_ER_CRC || error->code == ZIP_ER_INCONS ? 1 : 0;
    std::snprintf(error->message, sizeof error->message, "%s", zip_error_strerror(from));
}

OrvanZipArchive* openArchive(const void* data, std::size_t size, OrvanZipError* error) {
    zip_error_t failure;
    zip_error_init(&failure);
    // The 0 tells libzip not to free the bytes: they remain the caller's.
    zip_source_t* source = zip_source_buffer_create(size == 0 ? nullptr : data, size, 0, &failure);
    if (source == nullptr) {
        describe(&failure, error);
        zip_error_fini(&failure);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &failure);
    if (archive == nullptr) {
        // libzip takes over the source only when opening succeeds, so on failure it has to be
        // freed here. After success, discarding the archive releases it.
        zip_source_free(source);
        describe(&failure, error);
        zip_error_fini(&failure);
        return nullptr;
    }
    zip_error_fini(&failure);
    auto* opened = new (std::nothrow) OrvanZipArchive;
    if (opened == nullptr) {
        zip_discard(archive);
        return nullptr;
    }
    opened->archive = archive;
    return opened;
}

void closeArchive(OrvanZipArchive* archive) {
    if (archive == nullptr) return;
    // Discard drops the archive without trying to write anything back, which suits one opened
    // read-only over a caller's buffer.
    zip_discard(archive->archive);
    delete archive;
}

std::int64_t entryCount(OrvanZipArchive* archive, OrvanZipError* error) {
    const zip_int64_t count = zip_get_num_entries(archive->archive, 0);
    if (count < 0) describe(zip_get_error(archive->archive), error);
    return count;
}

int entry(OrvanZipArchive* archive, std::uint64_t index, OrvanZipEntry* entry, OrvanZipError* error) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // libzip marks in `valid` which fields it filled in; a name without its bit must not be read.
    if (zip_stat_index(archive->archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
        describe(zip_get_error(archive->archive), error);
        return 0;
    }
    // Copying the name can run out of memory, and the exception must not cross the C boundary.
    try {
        archive->name = stat.name;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Points into the archive's own string, which the next call for an entry overwrites.
    entry->name = archive->name.c_str();
    entry->hasSize = (stat.valid & ZIP_STAT_SIZE) != 0 ? 1 : 0;
    entry->size = entry->hasSize != 0 ? stat.size : 0;
    entry->crc = (stat.valid & ZIP_STAT_CRC) != 0 ? stat.crc : 0;
    entry->type = orvanZipFile;
    // A trailing slash settles the type at once; otherwise the Unix mode is consulted, and an
    // entry without one stays a plain file.
    if (!archive->name.empty() && archive->name.back() == '/') {
        entry->type = orvanZipDirectory;
    } else {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive->archive, index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // Unix archivers keep the file mode in the upper 16 bits: attributes of 0xA1FF0000
            // give 0xA1FF, octal 120777, which is a symbolic link.
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            if (S_ISLNK(mode)) entry->type = orvanZipLink;
            if (S_ISDIR(mode)) entry->type = orvanZipDirectory;
        }
    }
    return 1;
}

OrvanZipEntryReader* openEntry(OrvanZipArchive* archive, std::uint64_t index, OrvanZipError* error) {
    zip_file_t* file = zip_fopen_index(archive->archive, index, 0);
    if (file == nullptr) {
        describe(zip_get_error(archive->archive), error);
        return nullptr;
    }
    auto* reader = new (std::nothrow) OrvanZipEntryReader;
    if (reader == nullptr) {
        // No reader exists to own the open file yet, so it is closed here.
        zip_fclose(file);
        return nullptr;
    }
    reader->file = file;
    return reader;
}

std::int64_t readEntry(OrvanZipEntryReader* reader, void* buffer, std::uint64_t size, OrvanZipError* error) {
    const zip_int64_t n = zip_fread(reader->file, buffer, size);
    if (n < 0) describe(zip_file_get_error(reader->file), error);
    return n;
}

void closeEntry(OrvanZipEntryReader* reader) {
    if (reader == nullptr) return;
    zip_fclose(reader->file);
    delete reader;
}

OrvanXMLParser* self(void* data) { return static_cast<OrvanXMLParser*>(data); }

void stopUnless(OrvanXMLParser* parse, int keepGoing) {
    // XML_FALSE makes the stop final rather than a pause, so XML_Parse returns an error and
    // parse() gives 0. Expat may still deliver an event or so after this call.
    if (keepGoing == 0) XML_StopParser(parse->parser, XML_FALSE);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    OrvanXMLParser* parse = self(data);
    stopUnless(parse, parse->handlers.startElement(parse->context, name, attributes));
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    OrvanXMLParser* parse = self(data);
    stopUnless(parse, parse->handlers.endElement(parse->context, name));
}

void XMLCALL onCharacters(void* data, const XML_Char* characters, int length) {
    OrvanXMLParser* parse = self(data);
    stopUnless(parse, parse->handlers.characters(parse->context, characters, length));
}

// Document type and entity declarations are refused wherever they appear and in whatever encoding, so no entity
// is ever defined, let alone expanded.
void refuse(OrvanXMLParser* parse) {
    // The handler hears of the declaration before the stop, so it can record why the parse ended.
    parse->handlers.declaration(parse->context);
    XML_StopParser(parse->parser, XML_FALSE);
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) { refuse(self(data)); }

void XMLCALL onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
    refuse(self(data));
}

OrvanXMLParser* createParser(const OrvanXMLHandlers* handlers, void* context) {
    auto* parse = new (std::nothrow) OrvanXMLParser;
    if (parse == nullptr) return nullptr;
    // Made without namespace processing, which is why names reach the handlers with their
    // prefixes. The null encoding leaves the choice to the document itself.
    parse->parser = XML_ParserCreate(nullptr);
    if (parse->parser == nullptr) {
        delete parse;
        return nullptr;
    }
    // The handler table is copied and need not outlive this call; context is kept as a bare
    // pointer and must last as long as the parser is used.
    parse->handlers = *handlers;
    parse->context = context;
    XML_SetUserData(parse->parser, parse);
    XML_SetElementHandler(parse->parser, &onStart, &onEnd);
    XML_SetCharacterDataHandler(parse->parser, &onCharacters);
    XML_SetStartDoctypeDeclHandler(parse->parser, &onDoctype);
    XML_SetEntityDeclHandler(parse->parser, &onEntity);
    XML_SetParamEntityParsing(parse->parser, XML_PARAM_ENTITY_PARSING_NEVER);
    return parse;
}

void freeParser(OrvanXMLParser* parse) {
    if (parse == nullptr) return;
    XML_ParserFree(parse->parser);
    delete parse;
}

int parse(OrvanXMLParser* parse, const char* data, int length) {
    // XML_TRUE marks the data as the whole document, so a part cut off in the middle is an error.
    // A parser therefore serves one call.
    return XML_Parse(parse->parser, data, length, XML_TRUE) == XML_STATUS_OK ? 1 : 0;
}

// Filled by position, so the order must follow the fields of OrvanOfficeFunctions; a change to
// either needs the same change in the other.
constexpr OrvanOfficeFunctions kFunctions{
    kOrvanOfficeModuleVersion,
    &openArchive,
    &closeArchive,
    &entryCount,
    &entry,
    &openEntry,
    &readEntry,
    &closeEntry,
    &createParser,
    &freeParser,
    &parse,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const OrvanOfficeFunctions* orvanOfficeFunctions() {
    return &kFunctions;
}
