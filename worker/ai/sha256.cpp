#include "worker/ai/sha256.h"

#include <openssl/sha.h>

#include "base/Encoding.h"

namespace orvan::worker {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return hexEncode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace orvan::worker
