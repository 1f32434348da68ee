#include "os/hotkeys/KeyActivity.h"

namespace orvan {

KeyActivitySource::~KeyActivitySource() = default;

}  // namespace orvan
