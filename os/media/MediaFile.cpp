/*
 * Passes the media calls on to a table of functions in a separately loaded module. probe(), the
 * export and the decoding fetch the table through functions() at each call; AudioFileReader needs
 * it just to open, and then works on the reading object it got.
 */
#include "os/media/MediaFile.h"

#include <mutex>

#include "os/media/MediaModule.h"
#include "os/paths/AppModules.h"

namespace orvan::media {

namespace {

// Loaded once, on the first use; a module that cannot be loaded is looked for again with the next call (it may be
// reinstalled).
const MediaFunctions& functions() {
#ifdef ORVAN_MEDIA_MODULE
    constexpr const char* buildCopy = ORVAN_MEDIA_MODULE;
#else
    constexpr const char* buildCopy = "";
#endif
    static std::mutex mutex;
    static const MediaFunctions* loaded = nullptr;
    // Held during the load as well, so threads that race for the first use do not load the module
    // twice.
    std::lock_guard lock(mutex);
    if (loaded != nullptr) return *loaded;
    std::string why;
    loaded = loadAppModuleTable<MediaFunctionsFunction>("liborvan_media.so", buildCopy, kMediaFunctionsSymbol,
                                                        kMediaModuleVersion, "media", why);
    // The loader's reason goes into the message, and the kind is codec, so callers meet a missing
    // module as an ordinary MediaError.
    if (loaded == nullptr)
        throw MediaError(MediaError::Kind::codec, "media files cannot be read: " + why + "; reinstall the app");
    // The pointer is not changed again once set, so the reference can be used after the lock is
    // released.
    return *loaded;
}

}  // namespace

MediaInfo probe(const std::filesystem::path& file, const Interrupted& interrupted) {
    return functions().probe(file, interrupted);
}

void exportAudioAsM4A(const std::filesystem::path& source, const std::filesystem::path& output,
                      const AudioExport& options) {
    functions().exportAudioAsM4A(source, output, options);
}

std::vector<std::int16_t> decodeMono16k(const std::filesystem::path& file, const Interrupted& interrupted) {
    return functions().decodeMono16k(file, interrupted);
}

struct AudioFileReader::State {
    std::unique_ptr<AudioReading> reading;
};

AudioFileReader::AudioFileReader(const std::filesystem::path& file, const Interrupted& interrupted)
    : state_(
          std::make_unique<State>(State{std::unique_ptr<AudioReading>(functions().openReading(file, interrupted))})) {}

// Defined here because unique_ptr needs the complete State to delete it, and the header just
// declares that type.
AudioFileReader::~AudioFileReader() = default;

// The calls below take no lock, which is why a reader belongs to one thread at a time.
int AudioFileReader::sampleRate() const { return state_->reading->sampleRate(); }
int AudioFileReader::channels() const { return state_->reading->channels(); }
std::int64_t AudioFileReader::lengthFrames() const { return state_->reading->lengthFrames(); }
std::int64_t AudioFileReader::framePosition() const { return state_->reading->framePosition(); }
void AudioFileReader::prepareConversion() { state_->reading->prepareConversion(); }
bool AudioFileReader::read(std::vector<float>& out) { return state_->reading->read(out); }

}  // namespace orvan::media
