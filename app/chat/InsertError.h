#pragma once

// Why a chat's answer could not be inserted into another app through the launcher's insert road. The chat
// shows its own banner for a failed insert; what() is the text of the case, from one table.

#include <string_view>

#include "base/Error.h"

namespace orvan {

class InsertError : public Error {
public:
    enum class Kind {
        noRoad,     // there is no launcher panel to insert through
        notPasted,  // the road could not paste into the target window (the text stays on the clipboard)
    };

    explicit InsertError(Kind kind);

    Kind kind() const { return kind_; }
    static std::string_view text(Kind kind);

private:
    Kind kind_;
};

}  // namespace orvan
