#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

struct LLMModel;
struct LLMRequest;

// The limits the operation body builder holds a request to.
struct OperationBodyLimits {
    static constexpr std::size_t maxScalarsPerMessage = 8'000'000;
    static constexpr std::size_t maxMessages = 64;
    static constexpr std::size_t maxImageBytes = 2'097'152;
    static constexpr std::int64_t maxImageSide = 4096;
    static constexpr std::size_t maxImages = 4;
    static constexpr std::size_t maxStopTexts = 4;
    static constexpr std::size_t maxStopCharacters = 64;
};

// PlatformProvider.operationBody: the JSON body of the platform's operation create call for `request` run on
// `model` ("model", "messages", "max_output_tokens", and when they apply "temperature", "stop", "effort",
// "output_schema", "images"). Refuses locally what the model cannot take with a PlatformError
// ("model_limit_exceeded", "invalid_request", "stop_unsupported", "parameter_unsupported"; empty detail, no
// retry-after); a malformed output schema throws the JSON parser's JsonError. Pure: no state, no I/O.
nlohmann::json operationBody(const LLMRequest& request, const LLMModel& model);

// The pixel size an encoded image declares, read from its header only (PNG: IHDR; JPEG: the first start-of-
// frame segment); nullopt for bytes that are not such an image or declare a zero side.
struct ImagePixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const ImagePixelSize&) const = default;
};
std::optional<ImagePixelSize> imagePixelSize(std::span<const std::uint8_t> bytes);

}  // namespace orvan
