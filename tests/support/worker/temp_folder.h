#pragma once

// A fresh temporary folder for one test, removed with everything in it (read-only folders made writable
// first), with a helper that writes files into it.

#include <filesystem>
#include <fstream>
#include <string>

#include "base/Files.h"

namespace orvan::testing {

class TempFolder {
public:
    const std::filesystem::path& path() const { return folder_.path(); }
    std::string operator/(const std::string& relative) const { return (path() / relative).string(); }

    // Writes a file, creating its folders.
    void write(const std::string& relative, const std::string& bytes) const {
        auto file = path() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

private:
    TemporaryDirectory folder_;
};

}  // namespace orvan::testing
