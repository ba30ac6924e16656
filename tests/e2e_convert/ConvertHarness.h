// Running the real pixolve on small PDFs in an isolated environment, and looking at what it left:
// the files, the activity log and the standard error stream.
#pragma once

#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

namespace e2econvert {

// How one run of pixolve ended.
struct RunResult {
    bool finished = false; // false: it was still running at the deadline and was killed
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardError;
};
std::ostream& operator<<(std::ostream& os, const RunResult& run);

// A PDF made from PostScript at build time ("document.pdf": three A4 portrait pages;
// "landscape.pdf": one A4 landscape page) or a file kept with the sources ("broken.pdf").
QString FixturePath(const QString& name);

// The environment of a pixolve started by a test: the test's own (which the isolated environment
// has pointed at its folders) without any display, so the command line runs headless.
QProcessEnvironment ProgramEnvironment();

// Every test gets fresh folders, settings that convert at 30 dpi with each format's first colour
// choice, and a working folder for sources and destinations.
class ConvertTest : public ::testing::Test {
protected:
    ConvertTest();

    // Copies a fixture into the working folder (under name, or its own name); returns its path.
    QString Source(const QString& fixture, const QString& name = QString()) const;
    // A path in the working folder.
    QString Path(const QString& name) const;
    // The names in the working folder, hidden ones included, sorted.
    QStringList Entries() const;

    // Stores a number, a text or a flag ("TRUE" or "FALSE") among the conversion settings.
    void SetNumber(const char* name, int value) const;
    void SetText(const char* name, const QString& value) const;
    void SetFlag(const char* name, bool value) const;

    RunResult Pixolve(const QStringList& arguments,
                      const QProcessEnvironment& environment = ProgramEnvironment()) const;

    // The texts of the activity log's lines, without their time stamps, oldest first.
    QStringList LogLines() const;

    testing_support::IsolatedEnvironment env;
    QString work;
};

// The log texts of a conversion.
inline QString Converted(const QString& source, const QString& destination) {
    return source + QStringLiteral(" was converted into ") + destination + QStringLiteral(" successfully");
}
inline QString Failed(const QString& source, const QString& destination) {
    return source + QStringLiteral(" was converted into ") + destination + QStringLiteral(", failed");
}

} // namespace e2econvert
