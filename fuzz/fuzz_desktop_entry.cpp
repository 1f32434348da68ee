// Desktop entry files (the applications the launcher lists come from them, written by any package or by the
// person): the "[Desktop Entry]" group read with its escapes, localized names, and every value read as an Exec
// line, which must give a program and its arguments or nothing.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "os/desktopentry/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const std::string_view input = fuzz::text(data, size);
    (void)execArguments(input);
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(input);
    if (!entry) return 0;
    for (const char* locale : {"de_AT.UTF-8@euro", "sr@latin", "C", ""}) (void)entry->localized("Name", locale);
    for (const char* desktops : {"ubuntu:GNOME", "", "::KDE:"}) (void)entry->shownIn(desktops);
    const ExecFields fields{entry->value("Icon").value_or(""), entry->value("Name").value_or(""), "/a b.desktop"};
    for (const auto& [key, value] : entry->keys) {
        for (const auto& arguments : {execArguments(value), execArguments(value, fields)})
            ORVAN_FUZZ_CHECK(!arguments || (!arguments->empty() && !arguments->front().empty()));
        for (const std::string& item : entry->list(key)) ORVAN_FUZZ_CHECK(!item.empty());
        (void)activationBusName(key);
        (void)entry->flag(key);
    }
    return 0;
}
