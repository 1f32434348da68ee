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

// A tooltip that shows the text as it is: Qt reads a tooltip that looks like markup as rich text (and loads
// the pictures it names), so such a text is escaped first; any other stays as it is.
QString plainTip(const QString& text);

}  // namespace orvan::ui
