#pragma once

// The one error of the recording subsystems: ten cases without payload or words of their own. Whoever shows
// one to a person picks the sentence for the situation.

#include <string_view>

#include "base/Error.h"

namespace orvan {

class RecordingError : public Error {
public:
    enum class Kind {
        unauthorized,
        invalidTransition,
        invalidRange,
        corruptAudio,
        localDeleted,
        lowStorage,
        audioNotKept,
        conflictingReceipt,
        unsupportedService,
        noInput,
    };

    explicit RecordingError(Kind kind);
    Kind kind() const noexcept { return kind_; }

    // Equal by case, wherever they were raised.
    bool operator==(const RecordingError& other) const noexcept { return kind_ == other.kind_; }
    bool operator==(Kind kind) const noexcept { return kind_ == kind; }

private:
    Kind kind_;
};

std::string_view toString(RecordingError::Kind kind);

}  // namespace orvan
