#include "app/chat/InsertError.h"

#include <string>

namespace orvan {

InsertError::InsertError(Kind kind) : Error(std::string(text(kind))), kind_(kind) {}

std::string_view InsertError::text(Kind kind) {
    switch (kind) {
        case Kind::noRoad: return "Inserting needs the launcher panel.";
        case Kind::notPasted: return "The text was not pasted into the target window.";
    }
    return "The text was not inserted.";
}

}  // namespace orvan
