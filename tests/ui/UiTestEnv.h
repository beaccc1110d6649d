#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

// Settings of the window's tests live in a folder of their own: never the
// user's. Call first thing in initTestCase, before anything reads settings.
inline void UseTemporarySettings(QTemporaryDir& config)
{
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Harrowgate"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavistel"));
}

inline void ClearSettings()
{
    QSettings().clear();
}
