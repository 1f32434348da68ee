#pragma once

// Text as views hand it to Qt.

#include <QString>

#include <string>
#include <string_view>

namespace orvan::ui {

// UTF-8 text as a QString.
inline QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline QString q(const std::string& text) { return QString::fromStdString(text); }
inline QString q(const char* text) { return QString::fromUtf8(text); }

}  // namespace orvan::ui
