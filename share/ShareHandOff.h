#pragma once

// The share hand-off of `orvan-share [--text TEXT] [FILE|URL ...]`: what the file manager or another program
// hands over is gathered in argument order. Files (paths or file: URLs; regular files only) are copied into
// the app group's share folder, one per numbered slot, at most three; other links and texts become the new
// chat's text. Then the app is opened on a new chat with the link "orvan://chat/new" carrying "text", "share"
// and "from". Whatever cannot be taken is left out and named in `problems`; files beyond the third are left out
// and counted in the link's "dropped", so that the chat can say so.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

class AppPaths;

struct ShareItem {
    enum class Kind { text, operand };
    Kind kind = Kind::operand;
    std::string value;
    bool operator==(const ShareItem&) const = default;
};

// The items of the command line, in order; nothing (with `problem` set) when it cannot be read.
struct ShareArguments {
    std::vector<ShareItem> items;
    std::optional<std::string> problem;
    static ShareArguments parse(const std::vector<std::string>& arguments);
};

struct ShareHandOffOptions {
    std::optional<std::string> appGroup;  // the bundle's OrvanAppGroup
    AppPaths* paths = nullptr;
    std::function<std::string()> newID;            // a new lower-case UUID
    std::filesystem::path workingDirectory = ".";  // relative paths are read from here
};

struct ShareHandOffResult {
    std::string link;
    std::string shareID;
    int copied = 0;
    // The files beyond the third, as they were named.
    std::vector<std::string> leftOut;
    // Each named file that could not be taken, with why: "notes.txt: no such file".
    std::vector<std::string> problems;
    // Whether the link carries any text or file.
    bool carriesSomething = false;
};

class ShareHandOff {
public:
    static constexpr std::size_t maximumFiles = 3;
    static constexpr std::size_t maximumText = 16'000;

    explicit ShareHandOff(ShareHandOffOptions options);

    // Copies the files, gathers the texts and builds the link.
    ShareHandOffResult run(const std::vector<ShareItem>& items);

    // The folder of this share in the app group's container ("Share/<id>"); none without a group.
    std::optional<std::filesystem::path> shareFolder(const std::string& id) const;
    // Removes the copies of a share whose link reached no application: the app never learns of them, so
    // nobody else would until the clean-up of old shares. (Once the app has the link, the folder is the app's.)
    void discard(const ShareHandOffResult& result) const;

private:
    // Copies a regular file into slot n; why not when it fails (and nothing is left but perhaps the slot folder).
    std::optional<std::string> copy(const std::filesystem::path& source, const std::filesystem::path& folder, int slot);

    ShareHandOffOptions options_;
};

// The new-chat link: "text" when not empty (cut to 16,000 characters), "share" when files were copied, "dropped"
// (the number of files left out beyond the third) when any were, "from" always, in that order.
std::string shareLink(const std::string& text, const std::optional<std::string>& shareID, std::size_t dropped = 0);

}  // namespace orvan
