#pragma once

// The desktop portal's bus names, shared by the portal clients in this folder (file chooser, screenshot,
// global shortcuts) and the fake portals of their tests.

#include <QString>

namespace orvan::ui::portal {

inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

}  // namespace orvan::ui::portal
