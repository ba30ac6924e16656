/*
 * Drives the real pixolve as a child process for end-to-end tests. The ConvertTest constructor
 * writes a full set of baseline conversion settings into the current user's option key and creates
 * a per-test working folder. Source and Path place files in that folder, and Pixolve runs the
 * program there with a display-free environment and records how it ended. LogLines reads back the
 * activity log files under the isolated cache folder. A test changes settings with SetNumber,
 * SetText or SetFlag after construction and before calling Pixolve.
 */
#include "tests/e2e_convert/ConvertHarness.h"

#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace e2econvert {

namespace {

// Long enough for a slow sanitizer build on a busy machine; a run that is still going by then hangs.
constexpr int kRunTimeoutMs = 180000;

const QString kOptionKey = QStringLiteral("Software\\Quillworks\\zovodarevu\\Option");

} // namespace

// Gives gtest a readable failure message: a killed or crashed run says so before its exit code and
// standard error.
std::ostream& operator<<(std::ostream& os, const RunResult& run) {
    os << "pixolve " << (run.finished ? "" : "did not finish, ") << (run.crashed ? "crashed, " : "")
       << "exit code " << run.exitCode << ", standard error:\n"
       << run.standardError.toStdString();
    return os;
}

// Prefers a fixture generated at build time and falls back to the copy in the source tree, so a
// name present in both resolves to the built one.
QString FixturePath(const QString& name) {
    const QString built = QStringLiteral(FIXTURE_BUILD_DIR "/") + name;
    return QFile::exists(built) ? built : QStringLiteral(FIXTURE_SOURCE_DIR "/") + name;
}

// Starts from the current process environment, which the isolated environment has already
// redirected, and strips the display variables so the child has no display to open.
// RASTELLE_GS_SHARE is removed as well, so the child does not inherit it from the machine running
// the tests.
QProcessEnvironment ProgramEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "RASTELLE_GS_SHARE"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// Creates the working folder first, then stores a value for each setting listed here, so those
// values do not depend on what an earlier run left in the option key: 30 dpi and colour choice 0
// for every raster format, file format 3 and folder choice 0.
ConvertTest::ConvertTest() : work(env.root() + QStringLiteral("/work")) {
    QDir().mkpath(work);
    SetText("bNotFirstRun", QStringLiteral("TRUE"));
    for (const char* flag : {"nConvertArea", "bExplorer", "bSeparate"})
        SetText(flag, QStringLiteral("FALSE"));
    // The destination folder setting points at the isolated documents folder, with a trailing
    // separator.
    SetText("strFolder", env.documentsDir() + QLatin1Char('/'));
    SetNumber("nFolder", 0);
    SetNumber("nFileFormat", 3);
    for (const char* resolution :
         {"JPGnResolution", "TIFFnResolution", "BMPnResolution", "PNGnResolution", "PCXnResolution"})
        SetNumber(resolution, 30);
    for (const char* colours : {"JPGnColors", "TIFFnColors", "BMPnColors", "PNGnColors", "PCXnColors"})
        SetNumber(colours, 0);
    SetNumber("JPGnQuanlity", 75);
    SetNumber("PSnLanguageLevel", 2);
    SetNumber("EPSnLanguageLevel", 2);
}

// An empty name keeps the fixture's own name. A failed copy, such as a name already present that
// QFile::copy will not overwrite, is recorded as a non-fatal failure, and the path is still
// returned.
QString ConvertTest::Source(const QString& fixture, const QString& name) const {
    const QString path = Path(name.isEmpty() ? fixture : name);
    EXPECT_TRUE(QFile::copy(FixturePath(fixture), path)) << fixture.toStdString();
    return path;
}

QString ConvertTest::Path(const QString& name) const {
    return work + QLatin1Char('/') + name;
}

// Lists everything except . and .., hidden and system entries included, sorted by name, so a test
// can assert the exact set of files left behind.
QStringList ConvertTest::Entries() const {
    return QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

// Opens or creates the option key on each call. ASSERT_EQ inside a void helper returns only from
// this helper, so the calling test keeps running after a failed write.
void ConvertTest::SetNumber(const char* name, int value) const {
    platform::RegKey key;
    ASSERT_EQ(key.Create(platform::Hive::CurrentUser, kOptionKey), platform::ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(QString::fromLatin1(name), std::uint32_t(value)), platform::ERROR_SUCCESS);
}

void ConvertTest::SetText(const char* name, const QString& value) const {
    platform::RegKey key;
    ASSERT_EQ(key.Create(platform::Hive::CurrentUser, kOptionKey), platform::ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(QString::fromLatin1(name), value), platform::ERROR_SUCCESS);
}

void ConvertTest::SetFlag(const char* name, bool value) const {
    SetText(name, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

// Runs the program at PIXOLVE_PATH in the working folder with the given environment, discarding
// standard output and keeping standard error. If it has not started within 30 seconds, a failure
// is recorded and the default RunResult is returned: not finished, not crashed, exit code -1.
RunResult ConvertTest::Pixolve(const QStringList& arguments, const QProcessEnvironment& environment) const {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(work);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral(PIXOLVE_PATH), arguments);
    RunResult run;
    if (!process.waitForStarted(30000)) {
        ADD_FAILURE() << "pixolve did not start: " << process.errorString().toStdString();
        return run;
    }
    // A run still going after kRunTimeoutMs is killed and then given up to 30 more seconds to be
    // reaped.
    run.finished = process.waitForFinished(kRunTimeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(30000);
    }
    // exitCode is only taken from a run that finished on its own with a normal exit; otherwise it
    // stays -1, so ASSERT_EQ(run.exitCode, 0) fails for timeouts and crashes alike.
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = run.finished && !run.crashed ? process.exitCode() : -1;
    run.standardError = process.readAllStandardError();
    return run;
}

// Reads every log_*.txt in the log folder in name order and splits the files into non-empty lines.
// Each line keeps only the text after the first space-tab pair, so "12:00:01 \tdone" becomes
// "done"; a line without that pair is kept whole.
QStringList ConvertTest::LogLines() const {
    const QDir folder(env.cacheDir() + QStringLiteral("/zovodarevu/log"));
    QStringList texts;
    // A run near midnight may write into two days' files; they sort by date.
    for (const QString& name : folder.entryList({QStringLiteral("log_*.txt")}, QDir::Files, QDir::Name)) {
        const QString content = QString::fromUtf8(testing_support::ReadFile(folder.filePath(name)));
        for (const QString& line : content.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype tab = line.indexOf(QStringLiteral(" \t"));
            texts << (tab < 0 ? line : line.mid(tab + 2));
        }
    }
    return texts;
}

} // namespace e2econvert
