#include "worker/ai/sha256.h"

#include <memory>

#include <openssl/evp.h>

#include "base/Encoding.h"
#include "base/Error.h"

namespace orvan::worker {
namespace {

struct DigestFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The algorithm is fetched once and the context reused: per call, a fetch costs about as much as hashing a
// small file.
const EVP_MD* sha256() {
    static const std::unique_ptr<EVP_MD, DigestFree> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    if (!md) throw Error("SHA-256 is unavailable");
    return md.get();
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    thread_local const std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!ctx || EVP_DigestInit_ex2(ctx.get(), sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1 || size != 32)
        throw Error("SHA-256 failed");
    return hexEncode(std::string_view(reinterpret_cast<const char*>(digest), size));
}

}  // namespace orvan::worker
