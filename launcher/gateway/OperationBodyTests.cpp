/*
 * Checks how operationBody turns an LLMRequest and an LLMModel into the JSON body of an operation,
 * and which error code it throws when it refuses one. The helpers build tiny PNG and JPEG headers,
 * a model that allows every feature tested here, and a one-message request, so each test changes
 * just the value it is about. refusalCode turns the result into a string, either the error code or
 * "(built)", which lets the limits be tested in pairs: the last accepted value and the first
 * refused one. No state is shared between the tests.
 */
#include "launcher/gateway/OperationBody.h"

#include <functional>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "launcher/gateway/LLMRequest.h"
#include "launcher/gateway/PlatformError.h"

namespace orvan {
namespace {

// Appends the low `bytes` bytes of the value, highest first: 480 in 4 bytes gives 00 00 01 E0, and
// 300 in 2 bytes gives 01 2C. `bytes` must stay within 1 to 4, because a shift of 32 or more on a
// 32-bit value is undefined.
void putBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The header of a PNG file of that size (signature and IHDR), padded with zero bytes to `totalBytes`.
Bytes png(std::uint32_t width, std::uint32_t height, std::size_t totalBytes = 0) {
    Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 13 is the length of the IHDR data: width 4, height 4 and five single bytes. It counts
    // neither the chunk type nor the checksum.
    putBigEndian(out, 13, 4);
    out.insert(out.end(), {'I', 'H', 'D', 'R'});
    putBigEndian(out, width, 4);
    putBigEndian(out, height, 4);
    // The first five bytes end the IHDR data and the last four stand where the checksum goes. They
    // are left zero, so these images only suit a reader that does not verify it. The header comes
    // to 33 bytes.
    out.insert(out.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
    // Only ever grows the file: a total below 33 leaves the header whole.
    if (out.size() < totalBytes) out.resize(totalBytes, 0);
    return out;
}

// A JPEG with an APP0 segment before its baseline frame header.
Bytes jpeg(std::uint16_t width, std::uint16_t height) {
    // The APP0 length 0x0010 counts its own two bytes plus the 14 that follow, so the segment ends
    // at byte 20 and the frame header starts right there. A reader has to skip by this length to
    // find the size.
    Bytes out{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    out.insert(out.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08});
    // A JPEG frame header stores the height before the width, the reverse of PNG.
    putBigEndian(out, height, 2);
    putBigEndian(out, width, 2);
    out.insert(out.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xD9});
    return out;
}

// Passing a shorter capability list, or {}, gives a model that lacks those features. The input
// limit is large enough that the test with 8,000,000 scalars does not run into it.
LLMModel capableModel(std::vector<std::string> capabilities = {"vision", "temperature", "stop", "effort",
                                                               "structured_output"}) {
    LLMModel m;
    m.id = "model-a";
    m.display_name = "A";
    m.kind = "chat";
    m.callable = true;
    m.capabilities = std::move(capabilities);
    m.max_input_bytes = 100'000'000;
    m.max_output_tokens = 8192;
    return m;
}

LLMRequest ask(std::string text) { return LLMRequest("", {LLMMessage(LLMRole::user, std::move(text))}, "ignored"); }

// Also checks that a refusal carries neither detail nor a retry time. Only PlatformError is
// caught, so a JsonError from a bad schema would escape and fail the test.
std::string refusalCode(const LLMRequest& request, const LLMModel& m = capableModel()) {
    try {
        operationBody(request, m);
    } catch (const PlatformError& error) {
        EXPECT_TRUE(error.detail().empty());
        EXPECT_FALSE(error.retryAfter());
        return error.code();
    }
    return "(built)";
}

TEST(ImagePixelSizeTest, ReadsPNGAndJPEGHeadersOnly) {
    EXPECT_EQ(imagePixelSize(png(640, 480)), (ImagePixelSize{640, 480}));
    EXPECT_EQ(imagePixelSize(jpeg(4097, 10)), (ImagePixelSize{4097, 10}));
    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(imagePixelSize(gif));
    EXPECT_FALSE(imagePixelSize(Bytes{}));
    EXPECT_FALSE(imagePixelSize(png(0, 5)));
    Bytes truncated = png(10, 10);
    // 20 bytes are signature 8, length 4, type 4 and width 4, so the cut falls just before the
    // height.
    truncated.resize(20);
    EXPECT_FALSE(imagePixelSize(truncated));
    Bytes cut = jpeg(10, 10);
    cut.resize(12);  // inside the APP0 segment
    EXPECT_FALSE(imagePixelSize(cut));
    EXPECT_FALSE(imagePixelSize(Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}));  // a scan before any frame
}

TEST(OperationBodyTest, BuildsTheBodyOfAPlainRequest) {
    // The request asks for 100000 tokens and names the model "ignored"; the body is expected to
    // carry the model's own cap of 8192 and its id "model-a".
    LLMRequest request("Be brief.", {LLMMessage(LLMRole::user, "What is 2+2?")}, "ignored", 100000, 0.5);
    const auto body = operationBody(request, capableModel());
    EXPECT_EQ(body, nlohmann::json::parse(R"({"model":"model-a","max_output_tokens":8192,"temperature":0.5,
        "messages":[{"role":"system","content":"Be brief."},{"role":"user","content":"What is 2+2?"}]})"));

    // An empty system text must add no message, and options that were not set must leave their
    // keys out rather than send null.
    const auto plain = operationBody(ask("hi"), capableModel());
    EXPECT_EQ(plain["messages"], nlohmann::json::parse(R"([{"role":"user","content":"hi"}])"));
    EXPECT_EQ(plain["max_output_tokens"], 8192);
    for (const char* key : {"temperature", "stop", "effort", "output_schema", "images"}) {
        EXPECT_FALSE(plain.contains(key)) << key;
    }
}

TEST(OperationBodyTest, LongTextsAreCutIntoMessagesByScalars) {
    std::string system(OperationBodyLimits::maxScalarsPerMessage - 1, 'a');
    system += "\u00E9\u00E9";  // the 8,000,000th and 8,000,001st scalars take two bytes each
    LLMRequest request(system, {LLMMessage(LLMRole::user, "q")}, "m");
    const auto body = operationBody(request, capableModel());
    ASSERT_EQ(body["messages"].size(), 3u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    // 7,999,999 one-byte letters plus one two-byte letter are 8,000,000 scalars but 8,000,001
    // bytes. A cut counted in bytes would split the é in half. get_ref avoids copying the long
    // string.
    EXPECT_EQ(body["messages"][0]["content"].get_ref<const std::string&>().size(),
              OperationBodyLimits::maxScalarsPerMessage + 1);
    EXPECT_EQ(body["messages"][1], (nlohmann::json{{"role", "system"}, {"content", "\u00E9"}}));
    EXPECT_EQ(body["messages"][2]["role"], "user");
}

TEST(OperationBodyTest, MessageCountOrderAndInputSize) {
    LLMRequest request;
    // Roles alternate from user, so the 63rd message is a user's and "last" is a second one in a
    // row: strict alternation is not required.
    for (int i = 0; i < 63; ++i) request.messages.emplace_back(i % 2 ? LLMRole::assistant : LLMRole::user, "x");
    request.messages.emplace_back(LLMRole::user, "last");
    EXPECT_EQ(operationBody(request, capableModel())["messages"].size(), 64u);
    // The system text takes a message slot of its own, which pushes 64 to 65.
    request.system = "s";
    EXPECT_EQ(refusalCode(request), "model_limit_exceeded");  // 65

    EXPECT_EQ(refusalCode(LLMRequest("only system", {}, "m")), "model_limit_exceeded");
    EXPECT_EQ(refusalCode(LLMRequest("", {}, "m")), "model_limit_exceeded");
    // The last message must be the user's; an answer at the end is refused just like an empty
    // list.
    EXPECT_EQ(refusalCode(LLMRequest("", {LLMMessage(LLMRole::user, "q"), LLMMessage(LLMRole::assistant, "a")}, "m")),
              "model_limit_exceeded");
    // Images never count as messages: a last message with only an image leaves the assistant text last.
    LLMRequest imageLast(
        "",
        {LLMMessage(LLMRole::assistant, "a"), LLMMessage(LLMRole::user, {ContentPart::image(png(1, 1), "image/png")})},
        "m");
    EXPECT_EQ(refusalCode(imageLast), "model_limit_exceeded");

    LLMModel small = capableModel();
    // The limit is inclusive and counts the system text too: 3 + 3 = 6 bytes pass, 3 + 4 = 7 do
    // not.
    small.max_input_bytes = 6;  // "sys" + "abc"
    EXPECT_EQ(operationBody(LLMRequest("sys", {LLMMessage(LLMRole::user, "abc")}, "m"), small)["messages"].size(), 2u);
    EXPECT_EQ(refusalCode(LLMRequest("sys", {LLMMessage(LLMRole::user, "abcd")}, "m"), small), "model_limit_exceeded");
}

TEST(OperationBodyTest, OutputTokenLimit) {
    LLMRequest request = ask("q");
    // A limit of zero is refused, while one above the model's cap is lowered to it.
    request.maxTokens = 0;
    EXPECT_EQ(refusalCode(request), "model_limit_exceeded");
    request.maxTokens = 100;
    EXPECT_EQ(operationBody(request, capableModel())["max_output_tokens"], 100);
    LLMModel noOutput = capableModel();
    noOutput.max_output_tokens = 0;
    EXPECT_EQ(refusalCode(ask("q"), noOutput), "model_limit_exceeded");
}

TEST(OperationBodyTest, ImagesAreCheckedAndListedApart) {
    LLMRequest request(
        "", {LLMMessage(LLMRole::user, {ContentPart::text("see"), ContentPart::image(jpeg(300, 200), "image/jpeg")})},
        "m");
    const auto body = operationBody(request, capableModel());
    EXPECT_EQ(body["messages"], nlohmann::json::parse(R"([{"role":"user","content":"see"}])"));
    ASSERT_EQ(body["images"].size(), 1u);
    EXPECT_EQ(body["images"][0]["mime_type"], "image/jpeg");
    EXPECT_EQ(body["images"][0]["width"], 300);
    EXPECT_EQ(body["images"][0]["height"], 200);
    // "/9j/" is the base64 form of FF D8 FF, the first three bytes of the JPEG.
    EXPECT_EQ(body["images"][0]["data"].get<std::string>().substr(0, 4), "/9j/");

    const auto withImage = [](ContentPart image) {
        return LLMRequest("", {LLMMessage(LLMRole::user, {ContentPart::text("q"), std::move(image)})}, "m");
    };
    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(refusalCode(withImage(ContentPart::image(gif, "image/gif"))), "model_limit_exceeded");
    // The declared type alone is not enough: GIF bytes labelled as PNG are refused. The next line
    // shows that the type is compared with case.
    EXPECT_EQ(refusalCode(withImage(ContentPart::image(gif, "image/png"))), "model_limit_exceeded");
    EXPECT_EQ(refusalCode(withImage(ContentPart::image(png(10, 10), "image/PNG"))), "model_limit_exceeded");
    // The size limit is 2 MiB inclusive: 2,097,152 bytes pass and one more is refused. The pixel
    // limit below works the same way, with 4096 allowed on each side.
    EXPECT_EQ(refusalCode(withImage(ContentPart::image(png(10, 10, 2'097'153), "image/png"))), "model_limit_exceeded");
    EXPECT_EQ(refusalCode(withImage(ContentPart::image(png(10, 10, 2'097'152), "image/png"))), "(built)");
    EXPECT_EQ(refusalCode(withImage(ContentPart::image(png(4097, 10), "image/png"))), "model_limit_exceeded");
    EXPECT_EQ(refusalCode(withImage(ContentPart::image(jpeg(10, 4097), "image/jpeg"))), "model_limit_exceeded");
    EXPECT_EQ(refusalCode(withImage(ContentPart::image(png(4096, 4096), "image/png"))), "(built)");

    LLMRequest many = ask("q");
    for (int i = 0; i < 4; ++i) many.messages[0].content.push_back(ContentPart::image(png(8, 8), "image/png"));
    EXPECT_EQ(operationBody(many, capableModel())["images"].size(), 4u);
    EXPECT_EQ(refusalCode(many, capableModel({})), "parameter_unsupported");
    // The fifth image gives the code of an unsupported parameter, the same as a model without
    // vision, and not the code used for images that are too large.
    many.messages[0].content.push_back(ContentPart::image(png(8, 8), "image/png"));
    EXPECT_EQ(refusalCode(many), "parameter_unsupported");
}

TEST(OperationBodyTest, SamplingStopEffortAndSchema) {
    LLMRequest request = ask("q");
    request.temperature = 2.0;
    EXPECT_EQ(operationBody(request, capableModel())["temperature"], 2.0);
    // A model without the temperature capability has the value dropped silently instead of
    // refused, so even a bad one builds. Stop, effort and schema are refused in that case.
    EXPECT_FALSE(operationBody(request, capableModel({})).contains("temperature"));
    // NaN is listed because every ordered comparison with it is false, so a check written as
    // "below 0 or above 2" would let it through.
    for (double bad : {2.01, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
        request.temperature = bad;
        EXPECT_EQ(refusalCode(request), "invalid_request") << bad;
        EXPECT_EQ(refusalCode(request, capableModel({})), "(built)") << bad;
    }

    request = ask("q");
    request.stop = std::vector<std::string>{"a", "b", "c", "d"};
    EXPECT_EQ(operationBody(request, capableModel())["stop"], nlohmann::json::parse(R"(["a","b","c","d"])"));
    // An empty list is sent as [], unlike an unset one, which leaves the key out.
    request.stop = std::vector<std::string>{};
    EXPECT_EQ(operationBody(request, capableModel())["stop"], nlohmann::json::array());
    request.stop = std::vector<std::string>{std::string(64, 'x')};
    EXPECT_EQ(refusalCode(request), "(built)");
    // Stop length is counted in characters as a reader sees them. Each flag is two scalars of four
    // bytes, so 64 flags are 128 scalars and 512 bytes yet still fit; one more letter makes 65 and
    // is refused.
    std::string flags;
    for (int i = 0; i < 64; ++i) flags += "\U0001F1E9\U0001F1EA";  // 64 flags: 64 characters, 512 bytes
    request.stop = std::vector<std::string>{flags};
    EXPECT_EQ(refusalCode(request), "(built)");
    const std::vector<std::vector<std::string>> badStops{
        {"a", "b", "c", "d", "e"}, {"a", ""}, {std::string(65, 'x')}, {flags + "x"}};
    for (const auto& stop : badStops) {
        request.stop = stop;
        EXPECT_EQ(refusalCode(request), "stop_unsupported");
    }
    request.stop = std::vector<std::string>{"a"};
    EXPECT_EQ(refusalCode(request, capableModel({"vision"})), "stop_unsupported");

    request = ask("q");
    request.effort = "medium";
    EXPECT_EQ(operationBody(request, capableModel())["effort"], "medium");
    // Effort names are matched with case, so "High" is refused although "high" is a known value.
    request.effort = "High";
    EXPECT_EQ(refusalCode(request), "parameter_unsupported");
    request.effort = "high";
    EXPECT_EQ(refusalCode(request, capableModel({"vision"})), "parameter_unsupported");

    request = ask("q");
    const std::string schema = R"({"type":"object"})";
    request.outputSchema = Bytes(schema.begin(), schema.end());
    EXPECT_EQ(operationBody(request, capableModel())["output_schema"], nlohmann::json::parse(schema));
    EXPECT_EQ(refusalCode(request, capableModel({"vision"})), "parameter_unsupported");
    // Both broken JSON and valid JSON that is not an object must throw JsonError. That is not a
    // PlatformError, so refusalCode cannot be used here.
    for (std::string bad : {"{not json", "5", "\"text\""}) {
        request.outputSchema = Bytes(bad.begin(), bad.end());
        EXPECT_THROW(operationBody(request, capableModel()), JsonError) << bad;
    }
}

TEST(OperationBodyTest, RefusalsComeInTheirOrder) {
    // A bad image is refused before the message count, the count before the temperature.
    LLMRequest request("", {LLMMessage(LLMRole::assistant, {ContentPart::image({1, 2}, "image/png")})}, "m");
    // 9 is out of range and would give "invalid_request" on its own, so the other code shows that
    // the temperature was not reached first.
    request.temperature = 9;
    EXPECT_EQ(refusalCode(request), "model_limit_exceeded");
    request = ask("q");
    request.temperature = 9;
    // The empty stop is also invalid, but the temperature decides the code. Once that is reset,
    // the stop decides it, ahead of the effort.
    request.stop = std::vector<std::string>{""};
    EXPECT_EQ(refusalCode(request), "invalid_request");
    request.temperature.reset();
    request.effort = "max";
    EXPECT_EQ(refusalCode(request), "stop_unsupported");
}

}  // namespace
}  // namespace orvan
