/*
 * Orders version strings by walking both at once, comparing digit runs as numbers and other
 * characters by code.
 */
#include "recordings/home/ReleaseVersions.h"

namespace orvan {

std::strong_ordering compareVersions(std::string_view a, std::string_view b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            // Compare the runs by value: leading zeros dropped, then length, then digits.
            std::string_view ra = a.substr(i, ei - i);
            // One digit is always kept, so "00" equals "0" and "1.07" equals "1.7".
            std::string_view rb = b.substr(j, ej - j);
            while (ra.size() > 1 && ra.front() == '0') ra.remove_prefix(1);
            while (rb.size() > 1 && rb.front() == '0') rb.remove_prefix(1);
            if (ra.size() != rb.size()) return ra.size() <=> rb.size();
            // At equal length, text order is numeric order, so no conversion is needed and long
            // runs cannot overflow.
            if (const auto order = ra.compare(rb); order != 0) return order <=> 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) <=> static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one string is used up here: "1.0" against "1.0.0" compares 0 with 2.
    return (a.size() - i) <=> (b.size() - j);
}

// Returns a reference to one of the arguments, so it must not outlive them.
const std::string& newerVersion(const std::string& a, const std::string& b) {
    return compareVersions(b, a) == std::strong_ordering::greater ? b : a;
}

}  // namespace orvan
