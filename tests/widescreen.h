#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// For tests of windows at their default size: the offscreen platform's own screen is smaller
// than the main window and the larger dialogs, so such a test runs on one wide screen. Writes
// the screen's description into dir and points the platform at it, before the application is
// made; false when it cannot be written.
inline bool useWideOffscreenScreen(const QTemporaryDir& dir)
{
    const QByteArray screens = R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1600, "height": 1000,
                                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(screens) != screens.size()) {
        return false;
    }
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    return true;
}
