#include "core/service/PathSegment.h"

#include "base/URL.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {

std::optional<std::string> encodedPathSegment(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return std::nullopt;
    return percentEncodePathSegment(id);
}

std::string pathSegment(std::string_view id) {
    std::optional<std::string> segment = encodedPathSegment(id);
    if (!segment) throw OrvanAPIError(0, "invalid_request", false);
    return std::move(*segment);
}

}  // namespace orvan
