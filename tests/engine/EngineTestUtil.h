// Helpers shared by the engine tests: readable failure messages for Qt types, an isolated environment
// whose Ghostscript is the recording stand-in library, and recording scripts.
#pragma once

#include "engine/RenderWorker.h"
#include "settings/ConversionSettings.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <thread>

namespace engine_tests {

using testing_support::FileLines;
using testing_support::WaitFor;
using testing_support::WriteRecordingScript;

// An isolated environment in which no system Ghostscript is visible (the share folder is empty) and
// UseLibrary points the driver package's
// ini file at a library; the stand-in library records into recordPath().
class EngineEnvironment {
public:
    EngineEnvironment()
        : m_share("RASTELLE_GS_SHARE", QFile::encodeName(m_env.root() + QStringLiteral("/gs-share"))),
          m_record("FAKEGS_RECORD", QFile::encodeName(recordPath())),
          m_result("FAKEGS_RESULT", std::nullopt) {
        QDir().mkpath(m_env.root() + QStringLiteral("/gs-share"));
        // A worker keeps the environment it started with: each test gets one of its own.
        ThisThreadsRenderWorker().Stop();
    }
    ~EngineEnvironment() { ThisThreadsRenderWorker().Stop(); }

    const testing_support::IsolatedEnvironment& env() const { return m_env; }
    QString recordPath() const { return m_env.root() + QStringLiteral("/fakegs-record.txt"); }
    QStringList Recorded() const { return FileLines(recordPath()); }
    // The elements the library received, in order.
    QStringList RecordedArguments() const {
        QStringList args;
        for (const QString& line : Recorded()) {
            if (line.startsWith(QStringLiteral("arg:")))
                args << line.mid(4);
        }
        return args;
    }
    // The function calls, loading and unloading, without the arguments and stream results.
    QStringList RecordedCalls() const {
        QStringList calls;
        for (const QString& line : Recorded()) {
            if (!line.startsWith(QStringLiteral("arg:")) && !line.contains(QLatin1Char('=')))
                calls << line;
        }
        return calls;
    }

    // Writes tallow.ini in the system folder naming dll, and lib when given.
    void WriteDriverIni(const QString& dll, const std::optional<QString>& lib) const {
        QByteArray text = "[TALLOWDriver]\nDLL=" + dll.toUtf8() + "\n";
        if (lib)
            text += "LIB=" + lib->toUtf8() + "\n";
        m_env.WriteFile(QStringLiteral("etc/tallow.ini"), text);
    }
    void UseLibrary(const QString& library) const {
        WriteDriverIni(library, QStringLiteral("/fake/lib:/fake/fonts"));
    }
    // The code gsapi_init_with_args returns from now on (restored when the environment goes).
    void SetResult(int code) const {
        qputenv("FAKEGS_RESULT", QByteArray::number(code));
        ThisThreadsRenderWorker().Stop();
    }
    // Whether the stand-in never returns from its run.
    void SetHangs(bool hangs) const {
        qputenv("FAKEGS_HANG", hangs ? "1" : "0");
        ThisThreadsRenderWorker().Stop();
    }
    // Whether a successful run of the stand-in writes its output file.
    void SetWritesOutput(bool writes) const {
        qputenv("FAKEGS_WRITE", writes ? "1" : "0");
        ThisThreadsRenderWorker().Stop();
    }

private:
    testing_support::IsolatedEnvironment m_env;
    testing_support::ScopedEnv m_share;
    testing_support::ScopedEnv m_record;
    testing_support::ScopedEnv m_result;
    testing_support::ScopedEnv m_write{"FAKEGS_WRITE", std::nullopt};
    testing_support::ScopedEnv m_hang{"FAKEGS_HANG", std::nullopt};
};

inline QString FakeGhostscript() {
    return QStringLiteral(FAKEGS_PATH);
}
inline QString FakeGhostscriptWithoutPoll() {
    return QStringLiteral(FAKEGS_NOPOLL_PATH);
}

} // namespace engine_tests
