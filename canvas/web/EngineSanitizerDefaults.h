#pragma once

// The sanitizers' defaults for a program that runs the web engine; include it in exactly one source file of
// that program. Chromium inside the engine frees some objects through a base of another size, which
// AddressSanitizer reports as a type mismatch of new and delete; the engine keeps some of its objects until the
// process ends, as do fontconfig and libdbus under it, and stacks that start in code the engine maps itself name
// no module. None of that is this code's. Options given in ASAN_OPTIONS or LSAN_OPTIONS still win.

extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libdbus-1.so\nleak:<unknown module>\n";
}
