/*
 * Gives each test its own identity, random key and store over one folder, with helpers that reach
 * past the store to the files beneath it. A test saves a manifest through `created`, then reads,
 * overwrites or extends the journal's raw bytes, and can open another store on the same folder and
 * key with `makeStore`.
 */
#pragma once

// A store over a fresh temporary folder, for the store's own tests.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "base/Files.h"
#include "os/crypto/Crypto.h"
#include "recordings/store/RecordingStore.h"

namespace orvan::testing {

class StoreTest : public ::testing::Test {
protected:
    // The body runs after the members are constructed, so `makeStore` already finds the folder,
    // identity and key ready.
    StoreTest() : key(crypto::SymmetricKey::generate()) { store = makeStore(); }

    std::shared_ptr<RecordingStore> makeStore(bool retains = false) {
        return std::make_shared<RecordingStore>(folder.path(), identity, key, retains);
    }

    // A new recording, saved, in `capture`.
    RecordingManifest created(CaptureState capture = CaptureState::recording, double createdAt = 1000) {
        RecordingManifest m =
            RecordingManifest::make(UUID::random(), identity, "Meeting", fromReferenceSeconds(createdAt), 16000);
        m.capture = capture;
        store->save(m);
        return m;
    }

    static Bytes samplesBytes(std::int64_t count, std::uint8_t seed = 1) {
        Bytes b(static_cast<std::size_t>(count) * 2);
        // The sum wraps modulo 256: with seed 1 the bytes run 1, 8, 15, and byte 37 is 260 - 256 =
        // 4.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
        return b;
    }

    std::filesystem::path journal(const UUID& id) const { return store->recordingFolder(id) / "journal.log"; }

    static Bytes fileBytes(const std::filesystem::path& p) { return readFile(p, 1 << 30); }
    static void writeBytes(const std::filesystem::path& p, const Bytes& b) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static void appendBytes(const std::filesystem::path& p, const Bytes& b) {
        std::ofstream out(p, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // A journal frame of any plaintext sealed under `k`.
    static Bytes frame(const crypto::SymmetricKey& k, std::string_view json) {
        const Bytes box = crypto::sealAESGCM(k, toBytes(json));
        // The length goes first, high byte first, and counts the sealed box alone: 300 bytes give
        // 00 00 01 2C.
        Bytes out{std::uint8_t(box.size() >> 24), std::uint8_t(box.size() >> 16), std::uint8_t(box.size() >> 8),
                  std::uint8_t(box.size())};
        out.insert(out.end(), box.begin(), box.end());
        return out;
    }

    template <class F>
    static RecordingError::Kind errorOf(F&& f) {
        try {
            f();
        } catch (const RecordingError& e) {
            return e.kind();
        }
        // The failure is recorded here, so the value returned below cannot let a test that expects
        // `noInput` pass.
        ADD_FAILURE() << "no RecordingError";
        return RecordingError::Kind::noInput;
    }

    TemporaryDirectory folder;
    Identity identity{"user-1", "workspace-1"};
    crypto::SymmetricKey key;
    std::shared_ptr<RecordingStore> store;
};

}  // namespace orvan::testing
