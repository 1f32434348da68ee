/*
 * Works out this computer's name from /etc/machine-info and falls back to Qt's host name when that
 * file can't be opened or yields no name. The parser takes plain text, so it can run without the
 * file.
 */
#include "account/views/AccountViewDesktop.h"

#include <QString>
#include <QSysInfo>

#include <fstream>
#include <sstream>

namespace orvan {

std::optional<std::string> prettyHostName(std::string_view machineInfo) {
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    std::optional<std::string> found;
    std::size_t start = 0;
    // For a last line without a newline, find() gives npos, which is clamped to the size; start
    // then becomes size + 1 and ends the loop.
    while (start <= machineInfo.size()) {
        const std::size_t end = std::min(machineInfo.find('\n', start), machineInfo.size());
        std::string_view line = machineInfo.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front()) {
            line = line.substr(1, line.size() - 2);
        }
        // An empty assignment also clears a name found earlier.
        found = line.empty() ? std::nullopt : std::optional<std::string>(line);  // the last assignment holds
    }
    return found;
}

std::optional<std::string> thisComputerName() {
    std::ifstream file("/etc/machine-info");
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        if (auto name = prettyHostName(text.str())) return name;
    }
    const std::string host = QSysInfo::machineHostName().toStdString();
    if (host.empty()) return std::nullopt;
    return host;
}

}  // namespace orvan
