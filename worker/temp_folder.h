/*
 * Makes a uniquely named folder on construction, lets a test fill it, and deletes it on
 * destruction even if the test locked parts of it.
 */
#pragma once

// A fresh temporary folder for one test, removed with everything in it (permissions restored first).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace orvan::worker {

class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X characters in place, so the string must be writable.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvan-worker-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        // Errors go to this code because a destructor must not throw.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Changing permissions through a link would alter its target. A folder is unlocked
            // here before the iterator steps into it.
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

    // Writes a file, creating its folders.
    void write(const std::string& relative, const std::string& bytes) const {
        auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path path_;
};

}  // namespace orvan::worker
