/*
 * Turns ids into request path text. A UUID is written in a fixed letter case, while any other text
 * goes through encodedPathSegment, which either encodes it or refuses it. The path builders append
 * `rest` unchanged, so an id placed inside `rest` has to go through pathSegment first.
 */
#include "core/service/PathSegment.h"

#include "base/URL.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {

std::optional<std::string> encodedPathSegment(std::string_view id) {
    // Percent-encoding leaves dots as they are, so "." and ".." would survive it and have to be
    // refused beforehand.
    if (id.empty() || id == "." || id == "..") return std::nullopt;
    return percentEncodePathSegment(id);
}

std::string pathSegment(std::string_view id) {
    std::optional<std::string> segment = encodedPathSegment(id);
    if (!segment) throw OrvanAPIError(0, "invalid_request", false);
    return std::move(*segment);
}

namespace {

constexpr std::string_view kRecordings = "recordings/";
constexpr std::string_view kAPI = "api/v1/";

}  // namespace

std::string recordingSubpath(const UUID& id, std::string_view rest) {
    std::string path(kRecordings);
    path += id.uppercase();
    path += rest;
    return path;
}

std::string recordingPath(const UUID& id, std::string_view rest) { return std::string(kAPI) + recordingSubpath(id, rest); }

std::string recordingPath(std::string_view id, std::string_view rest) {
    // UUID text takes the typed overload, which settles its case. Other text falls through: "r/1"
    // gives "api/v1/recordings/r%2F1".
    if (const std::optional<UUID> uuid = UUID::parse(id)) return recordingPath(*uuid, rest);
    std::string path(kAPI);
    path += kRecordings;
    path += pathSegment(id);
    path += rest;
    return path;
}

std::string lowerCaseRecordingPath(const UUID& id, std::string_view rest) {
    std::string path(kAPI);
    path += kRecordings;
    path += id.lowercase();
    path += rest;
    return path;
}

}  // namespace orvan
