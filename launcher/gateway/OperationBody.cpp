/*
 * Turns a model request into the JSON body of an operation, refusing whatever the model or the
 * fixed limits do not allow. Texts are cut into message objects and images are collected in a list
 * of their own, after their pixel size has been read from the encoded header. The totals are
 * checked only once all content has been walked, and the optional parameters follow one by one.
 * The first failed check throws, so the order of the checks decides which error code the caller
 * sees.
 */
#include "launcher/gateway/OperationBody.h"

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/Text.h"
#include "launcher/gateway/LLMRequest.h"
#include "launcher/gateway/PlatformError.h"

namespace orvan {

namespace {

// Does no bounds check: the caller must make sure that at + 3 is inside the span. Each byte is
// widened before the shift, so a top byte of 0x80 or more does not overflow a signed int. The
// bytes 00 00 01 00 give 256.
std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

std::uint32_t bigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 8) | std::uint32_t{bytes[at + 1]};
}

std::optional<ImagePixelSize> pngSize(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 33 bytes are the signature (8) and a whole IHDR chunk: length (4), type (4), data (13) and
    // checksum (4). This one test covers all the fixed offsets read below.
    if (bytes.size() < 33 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) {
        return std::nullopt;
    }
    // The first chunk must be IHDR with its 13 bytes of data.
    if (bigEndian32(bytes, 8) != 13 || bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R') {
        return std::nullopt;
    }
    // The data starts at 8 + 4 + 4 = 16, with the width first and the height 4 bytes later.
    const std::uint32_t width = bigEndian32(bytes, 16);
    const std::uint32_t height = bigEndian32(bytes, 20);
    // PNG allows sides from 1 to 2^31 - 1 only.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
    return ImagePixelSize{width, height};
}

// Walks the segments from marker to marker without decoding anything, until a start-of-frame
// segment gives the size. Any break in the structure ends the walk with nullopt.
std::optional<ImagePixelSize> jpegSize(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    std::size_t i = 2;
    while (i < bytes.size()) {
        if (bytes[i] != 0xFF) return std::nullopt;
        while (i < bytes.size() && bytes[i] == 0xFF) ++i;  // fill bytes
        if (i >= bytes.size()) return std::nullopt;
        // From here i stands on the segment's length field, if the marker has one.
        const std::uint8_t marker = bytes[i++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;           // no length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before scan/end
        if (i + 2 > bytes.size()) return std::nullopt;
        const std::uint32_t length = bigEndian16(bytes, i);
        // The length counts its own two bytes, so less than 2 is malformed and, at 0, would leave
        // i where it is. The second test keeps the whole segment inside the data, which the reads
        // below depend on.
        if (length < 2 || i + length > bytes.size()) return std::nullopt;
        // C4, C8 and CC lie within the range but are not frame headers: they mark Huffman tables,
        // a reserved extension and arithmetic coding conditions.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // Seven bytes reach to the end of the width: length (2), sample precision (1), height
            // (2), width (2). The height comes before the width, unlike in PNG.
            if (length < 7) return std::nullopt;
            const std::uint32_t height = bigEndian16(bytes, i + 3);
            const std::uint32_t width = bigEndian16(bytes, i + 5);
            if (width == 0 || height == 0) return std::nullopt;
            return ImagePixelSize{width, height};
        }
        // Moves to the next marker. For a file starting FF D8 FF E0 00 10, i is 4 and the length
        // 16, so the next FF is expected at 20.
        i += length;
    }
    return std::nullopt;
}

PlatformError refusal(const char* code) { return PlatformError(code); }

// Walks the text's scalars and cuts it into pieces of at most maxScalarsPerMessage scalars; each piece
// becomes one message object. Invalid UTF-8 is read as U+FFFD. Adds the pieces' byte lengths to `bytes`.
void appendSplit(nlohmann::json& messages, std::string_view role, std::string_view text, std::size_t& bytes) {
    // Declared outside the if because text may become a view of it and is used until the end of
    // the function.
    std::string sanitized;
    if (!text::isValidUTF8(text)) {
        sanitized = text::sanitizeUTF8(text);
        text = sanitized;
    }
    // Counted after the replacement, since U+FFFD takes three bytes and can make the text longer
    // than it came in.
    bytes += text.size();
    std::size_t start = 0;
    // An empty text never enters the loop and so adds no message.
    while (start < text.size()) {
        // Fast path: the rest cannot hold more scalars than bytes.
        std::size_t end = text.size();
        if (text.size() - start > OperationBodyLimits::maxScalarsPerMessage) {
            std::size_t scalars = 0;
            std::size_t i = start;
            for (; i < text.size(); ++i) {
                // Bytes of the form 10xxxxxx continue a scalar; any other byte starts one. The
                // break happens only at such a start, so a cut never falls inside a scalar. With
                // 8,000,001 ASCII letters the pieces hold 8,000,000 and 1.
                if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                    if (scalars == OperationBodyLimits::maxScalarsPerMessage) break;
                    ++scalars;
                }
            }
            end = i;
        }
        nlohmann::json message = nlohmann::json::object();
        message["role"] = role;
        message["content"] = std::string(text.substr(start, end - start));
        messages.push_back(std::move(message));
        start = end;
    }
}

}  // namespace

// The content alone decides the format; the declared media type plays no part here.
std::optional<ImagePixelSize> imagePixelSize(std::span<const std::uint8_t> bytes) {
    if (auto size = pngSize(bytes)) return size;
    return jpegSize(bytes);
}

nlohmann::json operationBody(const LLMRequest& request, const LLMModel& model) {
    nlohmann::json messages = nlohmann::json::array();
    nlohmann::json images = nlohmann::json::array();
    std::size_t inputBytes = 0;
    std::string_view lastRole;

    // The role is noted only if the text produced a message. An empty user text after an
    // assistant's answer therefore leaves "assistant" as the last role, and the request is refused
    // below.
    const auto split = [&](std::string_view role, std::string_view text) {
        const std::size_t before = messages.size();
        appendSplit(messages, role, text, inputBytes);
        if (messages.size() != before) lastRole = role;
    };

    split("system", request.system);
    for (const auto& message : request.messages) {
        const std::string_view role = toString(message.role);
        for (const auto& part : message.content) {
            if (const auto* text = part.textValue()) {
                split(role, *text);
                continue;
            }
            // A part that is not text is taken to be an image. Images add neither to the message
            // count nor to inputBytes, and their place among the texts is not kept.
            const auto& image = *part.imageValue();
            if (image.mediaType != "image/png" && image.mediaType != "image/jpeg")
                throw refusal("model_limit_exceeded");
            // The limit applies to the raw bytes. Base64 makes them a third longer, so 2,097,152
            // bytes become 2,796,204 characters in the body.
            if (image.data.size() > OperationBodyLimits::maxImageBytes) throw refusal("model_limit_exceeded");
            const auto size = imagePixelSize(image.data);
            if (!size) throw refusal("model_limit_exceeded");
            if (size->width > OperationBodyLimits::maxImageSide || size->height > OperationBodyLimits::maxImageSide) {
                throw refusal("model_limit_exceeded");
            }
            images.push_back(nlohmann::json{{"mime_type", image.mediaType},
                                            {"width", size->width},
                                            {"height", size->height},
                                            {"data", base64Encode(image.data)}});
        }
    }

    // The count includes the system text and every extra piece from splitting, not just the
    // request's own messages.
    if (messages.empty() || messages.size() > OperationBodyLimits::maxMessages) throw refusal("model_limit_exceeded");
    if (lastRole != "user") throw refusal("model_limit_exceeded");
    // The sign is tested before the cast, because a negative limit would turn into a huge unsigned
    // number and let any input through.
    if (model.max_input_bytes < 0 || inputBytes > static_cast<std::uint64_t>(model.max_input_bytes)) {
        throw refusal("model_limit_exceeded");
    }

    // Without a wish of its own the request gets the model's maximum, and a larger wish is lowered
    // to it: 5000 asked with a maximum of 4096 gives 4096. Zero or less is refused, not raised to
    // 1.
    const std::int64_t asked = request.maxTokens.value_or(model.max_output_tokens);
    if (asked < 1 || model.max_output_tokens < 1) throw refusal("model_limit_exceeded");
    const std::int64_t outputTokens = std::min(asked, model.max_output_tokens);

    nlohmann::json body = nlohmann::json::object();
    body["model"] = model.id;
    body["messages"] = std::move(messages);
    body["max_output_tokens"] = outputTokens;

    // A model without this capability simply gets no temperature, whereas stop texts, effort and a
    // schema are refused in that case.
    if (request.temperature && model.hasCapability("temperature")) {
        const double temperature = *request.temperature;
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        if (!(temperature >= 0.0 && temperature <= 2.0)) throw refusal("invalid_request");
        body["temperature"] = temperature;
    }

    if (request.stop) {
        const auto& stop = *request.stop;
        // A list that is present but empty also needs the capability; with it, the body carries an
        // empty array.
        if (!model.hasCapability("stop") || stop.size() > OperationBodyLimits::maxStopTexts) {
            throw refusal("stop_unsupported");
        }
        for (const auto& text : stop) {
            // More than 64 bytes may still be at most 64 characters; count graphemes only then.
            if (text.empty() || (text.size() > OperationBodyLimits::maxStopCharacters &&
                                 text::graphemeCount(text) > OperationBodyLimits::maxStopCharacters)) {
                throw refusal("stop_unsupported");
            }
        }
        nlohmann::json texts = nlohmann::json::array();
        // Invalid UTF-8 has to go, since the JSON library by default throws when it writes out
        // such a string.
        for (const auto& text : stop) texts.push_back(text::isValidUTF8(text) ? text : text::sanitizeUTF8(text));
        body["stop"] = std::move(texts);
    }

    if (request.effort) {
        const std::string& effort = *request.effort;
        if (!model.hasCapability("effort") || (effort != "low" && effort != "medium" && effort != "high")) {
            throw refusal("parameter_unsupported");
        }
        body["effort"] = effort;
    }

    if (request.outputSchema) {
        // Tested before parsing, so a malformed schema for a model without the capability gives
        // this refusal and not a JsonError.
        if (!model.hasCapability("structured_output")) throw refusal("parameter_unsupported");
        nlohmann::json schema = parseJson(*request.outputSchema);
        // A bare value such as true or 3 is valid JSON but cannot serve as a schema.
        if (!schema.is_object() && !schema.is_array()) {
            throw JsonError::malformed("the output schema is neither a JSON object nor an array");
        }
        body["output_schema"] = std::move(schema);
    }

    if (!images.empty()) {
        // Comes after the checks on each image, so an oversized image is reported as
        // model_limit_exceeded even for a model without vision.
        if (images.size() > OperationBodyLimits::maxImages || !model.supportsVision()) {
            throw refusal("parameter_unsupported");
        }
        body["images"] = std::move(images);
    }
    return body;
}

}  // namespace orvan
