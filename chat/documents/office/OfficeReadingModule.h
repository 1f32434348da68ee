#pragma once

// The entry point of the Office reading module (liborvan_office_reader.so), which OfficeExtractor.cpp loads with
// dlopen the first time an Office package is read: the ZIP archive reader (libzip and the compression libraries
// under it) and the XML parser (expat) are not loaded at the app's start. The module only adapts the two
// libraries; every limit and every decision stays with the extractor. Plain C types only across the boundary:
// the module links the two libraries and nothing of the app.

#include <cstddef>
#include <cstdint>

extern "C" {

struct OrvanZipArchive;
struct OrvanZipEntryReader;
struct OrvanXMLParser;

// Why the archive reader failed: its error code and message. `damaged` is set when the reader found the stored
// bytes at odds with the entry's own record (CRC-32 or size), which is the package's fault, not the reader's.
struct OrvanZipError {
    int code;
    int damaged;
    char message[256];
};

enum OrvanZipEntryType : int { orvanZipFile = 0, orvanZipDirectory = 1, orvanZipLink = 2 };

// One entry of the archive's directory. `name` stays valid until the next call on the archive.
struct OrvanZipEntry {
    const char* name;
    std::uint64_t size;  // 0 when the directory does not give it
    std::uint32_t crc;   // 0 when the directory does not give it
    int hasSize;
    int type;  // OrvanZipEntryType
};

// The parser's events. Element and attribute names arrive as written, prefix included; `attributes` holds
// name and value pairs and ends with a null name. A handler returns 0 to stop the parse. A document type or
// entity declaration is reported through `declaration`, which stops the parse too.
struct OrvanXMLHandlers {
    int (*startElement)(void* context, const char* name, const char** attributes);
    int (*endElement)(void* context, const char* name);
    int (*characters)(void* context, const char* data, int length);
    void (*declaration)(void* context);
};

struct OrvanOfficeFunctions {
    int version;  // kOrvanOfficeModuleVersion of the module's build
    // Opens an archive over `size` bytes, which are not copied and must outlive it; null on failure.
    OrvanZipArchive* (*openArchive)(const void* data, std::size_t size, OrvanZipError* error);
    void (*closeArchive)(OrvanZipArchive* archive);
    // The number of entries; -1 on failure.
    std::int64_t (*entryCount)(OrvanZipArchive* archive, OrvanZipError* error);
    // Entry `index` of the directory; 0 on failure or when it has no name.
    int (*entry)(OrvanZipArchive* archive, std::uint64_t index, OrvanZipEntry* entry, OrvanZipError* error);
    // Opens entry `index` for reading its uncompressed bytes; null on failure.
    OrvanZipEntryReader* (*openEntry)(OrvanZipArchive* archive, std::uint64_t index, OrvanZipError* error);
    // Reads up to `size` bytes: the count, 0 at the end (once the CRC-32 and size are checked), -1 on failure.
    std::int64_t (*readEntry)(OrvanZipEntryReader* reader, void* buffer, std::uint64_t size, OrvanZipError* error);
    void (*closeEntry)(OrvanZipEntryReader* reader);
    // A parser that expands no entity, or null when it cannot be made.
    OrvanXMLParser* (*createParser)(const OrvanXMLHandlers* handlers, void* context);
    void (*freeParser)(OrvanXMLParser* parser);
    // Parses a whole part; 1 when it is well-formed XML and no handler stopped the parse.
    int (*parse)(OrvanXMLParser* parser, const char* data, int length);
};

const OrvanOfficeFunctions* orvanOfficeFunctions();
using OrvanOfficeFunctionsFunction = decltype(&orvanOfficeFunctions);
}

inline constexpr int kOrvanOfficeModuleVersion = 1;
// The name the module exports its entry point under.
inline constexpr const char* kOrvanOfficeFunctionsSymbol = "orvanOfficeFunctions";
