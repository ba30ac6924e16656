// Small helpers shared by the unit tests: scripts that record their arguments, and waiting for a
// file another process writes.
#pragma once

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <ostream>
#include <thread>

namespace unit_helpers {

// Writes an executable shell script.
inline QString WriteScript(const QString& path, const QByteArray& body) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    return path;
}

// A script that writes each of its arguments on a line of its own into output (through a
// temporary file and a rename, so the output appears complete or not at all), then exits with
// exitCode.
inline QString WriteRecorder(const QString& path, const QString& output, int exitCode = 0) {
    const QByteArray out = QFile::encodeName(output);
    return WriteScript(path, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".part'\n" +
                                 "mv '" + out + ".part' '" + out + "'\nexit " + QByteArray::number(exitCode) +
                                 "\n");
}

// Waits until the file exists, handling events meanwhile, for at most timeoutMs.
inline bool WaitForFile(const QString& path, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path)) {
        if (timer.hasExpired(timeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::yield();
    }
    return true;
}

// The lines a recorder wrote.
inline QStringList RecordedArguments(const QString& path) {
    QString text = QString::fromUtf8(testing_support::ReadFile(path));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

} // namespace unit_helpers
