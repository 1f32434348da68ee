#pragma once

// ICU's default locale set for one scope and put back: a process's libraries may set it as they start (the web
// engine sets it to the language of its own texts).

#include <unicode/locid.h>

namespace orvan::testing {

class ScopedICULocale {
public:
    explicit ScopedICULocale(const char* name) { set(icu::Locale(name)); }
    ~ScopedICULocale() { set(before_); }
    ScopedICULocale(const ScopedICULocale&) = delete;
    ScopedICULocale& operator=(const ScopedICULocale&) = delete;

    static void set(const icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
    }

private:
    icu::Locale before_ = icu::Locale::getDefault();
};

}  // namespace orvan::testing
