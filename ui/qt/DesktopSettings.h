#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

#include "ui/design/OrvanPalette.h"

namespace orvan::ui {

// The desktop's appearance preference and its animation switch, read from the desktop portal's settings
// (org.freedesktop.portal.Settings on the session bus) and followed while the app runs: the preference
// becomes the palette's system appearance, a desktop with animations switched off asks for reduced
// motion, and high contrast asks for reduced transparency. Without a portal (or without one of its settings)
// nothing changes.
class DesktopSettings final : public QObject {
    Q_OBJECT

public:
    // The appearance a portal colour scheme asks for: 1 dark, 2 light, anything else no preference.
    static std::optional<Appearance> appearanceForColorScheme(const QVariant& value);
    // Whether the desktop asks for reduced motion: its "enable-animations" setting is false.
    static std::optional<bool> reduceMotionForAnimations(const QVariant& value);
    // Whether the desktop asks for reduced transparency: its "contrast" setting is 1 (high contrast); nothing for
    // a value that is not a number.
    static std::optional<bool> reduceTransparencyForContrast(const QVariant& value);

    // Whether a compositor lets windows show what lies behind them (read once, at start).
    static bool windowsCanShowThrough();

    // Reads the settings now and follows their changes for as long as the object lives (on the session bus, or
    // on `bus`).
    explicit DesktopSettings(QObject* parent = nullptr);
    explicit DesktopSettings(QDBusConnection bus, QObject* parent = nullptr);

private Q_SLOTS:
    void settingChanged(const QDBusMessage& message);

private:
    void apply(const QString& group, const QString& key, const QVariant& value);
};

}  // namespace orvan::ui
