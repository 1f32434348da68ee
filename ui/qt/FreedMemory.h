#pragma once

namespace orvan::ui {

// Asks for the heap's free memory to go back to the system once the event loop next turns: for a view that has
// just dropped a large short-lived part (a streamed answer's running row, its text blocks and layouts), whose
// freed pages the C library would otherwise keep mapped while the app idles. Requests made before that turn are
// served by one trim. Main thread only; does nothing where the C library has no trim.
void returnFreedMemorySoon();

}  // namespace orvan::ui
