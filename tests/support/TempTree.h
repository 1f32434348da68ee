#pragma once

// A fresh folder for one test, removed with it, and small helpers to fill it.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace orvan::testing {

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvan-test-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(std::string_view relative) const { return root_ / relative; }

    // Writes `text` to the relative path, making its folders.
    std::filesystem::path write(std::string_view relative, std::string_view text) const {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    std::filesystem::path folder(std::string_view relative) const {
        const std::filesystem::path dir = root_ / relative;
        std::filesystem::create_directories(dir);
        return dir;
    }
    // Sets the content modification time to `secondsAgo` before now.
    void age(std::string_view relative, int secondsAgo) const {
        std::filesystem::last_write_time(
            root_ / relative, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
    }

private:
    std::filesystem::path root_;
};

}  // namespace orvan::testing
