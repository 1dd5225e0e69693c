// What the connect benchmark's programs share: waiting on the event loop for a condition, and
// the client's settings file loaded and put in force.
#pragma once

#include "Platform/ServiceSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>

// Runs the event loop until done() holds or ms passed; false on the time limit.
inline bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Loads the settings file and puts it in force; false, with the reason on err, when it cannot.
inline bool installSettings(const QString &path, QTextStream &err)
{
    QString error;
    const auto settings = ServiceSettings::load(path, &error);
    if (!settings) {
        err << error << '\n';
        return false;
    }
    ServiceSettings::install(*settings);
    return true;
}
