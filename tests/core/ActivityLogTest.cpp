// The activity log: line format, closing text, where the file lies, and concurrent writers.
#include "core/ActivityLog.h"
#include "core/Paths.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>
#include <thread>

using namespace testing_support;

namespace {

// Tests CActivityLog: the format of each line, how texts are escaped, the closing text written
// when a log is closed or moved to another file, where relative and daily paths resolve, and
// whether concurrent writers keep lines whole. kLine is the line format every check parses with: a
// local timestamp to the millisecond, a blank, a tab, the text and one newline;
// DotMatchesEverything lets the text capture run up to that final newline. Tests read the file
// back through LoggedTexts, chopping ClosingText first once the log has been destroyed, since that
// text does not follow the line format. Each test works under its own IsolatedEnvironment, and
// Path places files under its root.
const QRegularExpression
    kLine(QStringLiteral("^(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}) \\t(.*)\\n$"),
          QRegularExpression::DotMatchesEverythingOption);

// The texts of the lines of a log; every line must have the log's format.
QStringList LoggedTexts(const QByteArray& content) {
    QStringList texts;
    qsizetype start = 0;
    while (start < content.size()) {
        // Each piece runs up to and including its newline; a last piece without one is taken to
        // the end and then fails the match, since kLine requires the newline.
        qsizetype end = content.indexOf('\n', start);
        end = end < 0 ? content.size() : end + 1;
        const QString line = QString::fromUtf8(content.mid(start, end - start));
        const QRegularExpressionMatch m = kLine.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.left(200).toStdString();
        // An unmatched line still adds an empty capture, so the list keeps one entry per line.
        texts << m.captured(2);
        start = end;
    }
    return texts;
}

QStringList LoggedTexts(const QString& path) {
    return LoggedTexts(testing_support::ReadFile(path));
}

class ActivityLog : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return env.root() + QLatin1Char('/') + name; }

    testing_support::IsolatedEnvironment env;
};

TEST_F(ActivityLog, LineIsTheLocalTimeABlankATabAndTheText) {
    const QString path = Path(QStringLiteral("log.txt"));
    CActivityLog log;
    log.Reopen(path);
    // The one-millisecond margins on both sides let a stamp truncated to milliseconds still fall
    // inside the window.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    log.Write(QStringLiteral("hello"));
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    const QString content = QString::fromUtf8(testing_support::ReadFile(path));
    const QRegularExpressionMatch m = kLine.match(content);
    ASSERT_TRUE(m.hasMatch()) << content.toStdString();
    EXPECT_EQ(m.captured(2), QStringLiteral("hello"));
    // The parse format mirrors kLine's first capture; a timestamp that does not parse fails the
    // next check.
    const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy/MM/dd HH:mm:ss:zzz"));
    ASSERT_TRUE(stamp.isValid());
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

TEST_F(ActivityLog, TextsAreWrittenWholeAndLiterally) {
    const QString path = Path(QStringLiteral("log.txt"));
    // Covers percent and placeholder signs that must not be expanded, non-ASCII text, a long line,
    // multi-byte characters ending in one outside the Basic Multilingual Plane, and an empty text.
    const QStringList texts = {
        QStringLiteral("%d %s %n %1 was converted"),
        QStringLiteral("Ω 漢字 /d/report.pdf was converted into /d/report_0001.png successfully"),
        QStringLiteral("x").repeated(1000),
        QStringLiteral("ä").repeated(300) + QStringLiteral("🙂 end"),
        QString(),
    };
    {
        CActivityLog log;
        log.Reopen(path);
        for (const QString& text : texts)
            log.Write(text);
        // Read while the log is still open, so the file holds only lines and no closing text yet.
        EXPECT_EQ(LoggedTexts(path), texts);
    }
    // Destroying the log appends the closing text after the last line.
    EXPECT_TRUE(testing_support::ReadFile(path).endsWith(CActivityLog::ClosingText().toUtf8()));
}

TEST_F(ActivityLog, ControlCharactersAreWrittenEscapedSoEachTextStaysOneLine) {
    const QString path = Path(QStringLiteral("log.txt"));
    // Each pair is the text written and the text expected in the file: line breaks, tabs, other
    // control characters and the Unicode line and paragraph separators become escapes, while a
    // backslash and an accented letter stay as they are.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/d/a\nb.pdf was converted"), QStringLiteral("/d/a\\nb.pdf was converted")},
        {QStringLiteral("cr\r tab\t"), QStringLiteral("cr\\r tab\\t")},
        {QStringLiteral("bell\x07 esc\x1b del\x7f"), QStringLiteral("bell\\x07 esc\\x1b del\\x7f")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("end"), QStringLiteral("nul\\x00end")},
        {QStringLiteral("nel\u0085 ls\u2028 ps\u2029"), QStringLiteral("nel\\u0085 ls\\u2028 ps\\u2029")},
        {QStringLiteral("back\\slash \u00e9 stays"), QStringLiteral("back\\slash \u00e9 stays")},
    };
    {
        CActivityLog log;
        log.Reopen(path);
        for (const auto& [text, written] : cases)
            log.Write(text);
    }
    QByteArray content = testing_support::ReadFile(path);
    const QByteArray closing = CActivityLog::ClosingText().toUtf8();
    // The log was destroyed above, so its closing text must be chopped before the lines can be
    // parsed.
    ASSERT_TRUE(content.endsWith(closing));
    content.chop(closing.size());
    QStringList expected;
    for (const auto& [text, written] : cases)
        expected << written;
    EXPECT_EQ(LoggedTexts(content), expected);
}

TEST_F(ActivityLog, ReopenWithThePathInUseChangesNothing) {
    const QString path = Path(QStringLiteral("log.txt"));
    CActivityLog log;
    log.Reopen(path);
    log.Write(QStringLiteral("one"));
    const QByteArray before = testing_support::ReadFile(path);
    // Reopening with the same path writes no closing text and leaves the content unchanged.
    log.Reopen(path);
    EXPECT_EQ(testing_support::ReadFile(path), before);
    log.Write(QStringLiteral("two"));
    // The second write lands in the same file after the first.
    EXPECT_EQ(LoggedTexts(path), (QStringList{"one", "two"}));
}

TEST_F(ActivityLog, ReopenWithAnotherPathClosesTheOldFile) {
    const QString first = Path(QStringLiteral("Log.txt"));
    const QString second = Path(QStringLiteral("log.txt")); // another file here: names keep their case
    CActivityLog log;
    log.Reopen(first);
    log.Write(QStringLiteral("one"));
    log.Reopen(second);
    log.Write(QStringLiteral("two"));
    QByteArray old = testing_support::ReadFile(first);
    // The closing bytes are spelled out here rather than taken from ClosingText, so the exact text
    // written on closing is pinned down.
    const QByteArray closing("\n===============Finish Loging================\n\n");
    ASSERT_TRUE(old.endsWith(closing)) << old.toStdString();
    old.chop(closing.size());
    EXPECT_EQ(LoggedTexts(old), QStringList{QStringLiteral("one")});
    EXPECT_EQ(LoggedTexts(second), QStringList{QStringLiteral("two")});
    // Both accessors report the new path, since it was given absolute.
    EXPECT_EQ(log.path(), second);
    EXPECT_EQ(log.requestedPath(), second);
}

TEST_F(ActivityLog, RelativePathLiesBesideTheExecutable) {
    const QString name =
        QStringLiteral("activity-%1.log").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString expected = GetModuleFolder() + QLatin1Char('/') + name;
    {
        CActivityLog log;
        // Before any Reopen the log points at demo.log beside the executable.
        EXPECT_EQ(log.path(), GetModuleFolder() + QStringLiteral("/demo.log"));
        log.Reopen(name);
        // requestedPath keeps the relative name as given, while path gives where it resolved.
        EXPECT_EQ(log.requestedPath(), name);
        EXPECT_EQ(log.path(), expected);
        log.Write(QStringLiteral("beside"));
    }
    QByteArray content = testing_support::ReadFile(expected);
    QFile::remove(expected);
    const QByteArray closing = CActivityLog::ClosingText().toUtf8();
    ASSERT_TRUE(content.endsWith(closing));
    content.chop(closing.size());
    EXPECT_EQ(LoggedTexts(content), QStringList{QStringLiteral("beside")});
}

TEST_F(ActivityLog, RelativePathsOfAnInstalledProgramLieInTheUsersLogFolder) {
    const QString programFolder = Path(QStringLiteral("prefix/" INSTALL_BINDIR));
    ASSERT_TRUE(QDir().mkpath(programFolder));
    // Without a data folder under the same prefix, relative paths resolve in the program folder
    // itself.
    EXPECT_EQ(CActivityLog::FolderOfRelativePaths(programFolder), programFolder);
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("prefix/" INSTALL_DATA_DIR))));
    // Once the prefix also holds the data folder, relative paths move to the log folder under the
    // user's cache.
    EXPECT_EQ(CActivityLog::FolderOfRelativePaths(programFolder),
              env.cacheDir() + QStringLiteral("/zovodarevu/log"));
    // Daily logs go to the same user log folder.
    EXPECT_EQ(QFileInfo(CActivityLog::DailyPath(QDate(2024, 3, 5))).absolutePath(),
              CActivityLog::UserLogFolder());
}

TEST_F(ActivityLog, MissingFoldersAreCreated) {
    const QString path = Path(QStringLiteral("a/b/c/log.txt"));
    CActivityLog log;
    log.Reopen(path);
    // Reopen created a, b and c before opening the file.
    EXPECT_TRUE(log.isOpen());
    log.Write(QStringLiteral("deep"));
    EXPECT_EQ(LoggedTexts(path), QStringList{QStringLiteral("deep")});
}

TEST_F(ActivityLog, UnopenableFileLeavesTheLogSilent) {
    // A file named plain stands where the log needs a folder.
    env.WriteFile(QStringLiteral("plain"), "a file, not a folder");
    CActivityLog log;
    log.Reopen(Path(QStringLiteral("plain/log.txt")));
    EXPECT_FALSE(log.isOpen());
    // Writing to the unopened log does nothing; the file in the way keeps its content.
    log.Write(QStringLiteral("nowhere"));
    EXPECT_EQ(testing_support::ReadFile(Path(QStringLiteral("plain"))), QByteArray("a file, not a folder"));
}

TEST_F(ActivityLog, DailyPathIsUnderTheUserTemporaryFolder) {
    // The daily name is log_ then the date as yyyyMMdd, zero-padded: 5 January 2024 gives
    // log_20240105.txt.
    EXPECT_EQ(CActivityLog::DailyPath(QDate(2024, 1, 5)),
              env.cacheDir() + QStringLiteral("/zovodarevu/log/log_20240105.txt"));
    EXPECT_EQ(CActivityLog::DailyPath(QDate(1999, 12, 31)),
              env.cacheDir() + QStringLiteral("/zovodarevu/log/log_19991231.txt"));
}

TEST_F(ActivityLog, OpenFolderShowsTheLogsFolder) {
    const QString bin = Path(QStringLiteral("bin"));
    const QString opened = Path(QStringLiteral("xdg-open.txt"));
    // A script named xdg-open records the argument it receives into opened.
    ASSERT_FALSE(WriteRecordingScript(bin + QStringLiteral("/xdg-open"), opened).isEmpty());
    // Putting bin first on PATH makes OpenFolder find the recording script before any other
    // xdg-open.
    const testing_support::ScopedEnv path("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    CActivityLog log;
    log.Reopen(Path(QStringLiteral("logs/log.txt")));
    log.OpenFolder();
    // The opener runs as a separate process, so the test waits for its record to appear.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(opened); }));
    // OpenFolder opens the folder holding the log file, not the file.
    EXPECT_EQ(FileLines(opened), QStringList{Path(QStringLiteral("logs"))});
}

// Lines "A 0000 <padding>" and "B 0000 <padding>" of two writers, mixed only line by line: each line
// is whole, and each writer's lines come in its own order.
void ExpectEachWritersLinesWholeAndInOrder(const QStringList& texts, const QString& padding, int lines) {
    ASSERT_EQ(texts.size(), 2 * lines);
    int next[2] = {0, 0};
    for (const QString& text : texts) {
        // Each text is a 7-character prefix (letter, blank, four digits, blank) followed by the
        // padding, so a line cut short or mixed with another fails here.
        ASSERT_TRUE(text.endsWith(padding) && text.size() == 7 + padding.size())
            << text.left(40).toStdString();
        const int who = text.startsWith(QLatin1Char('A')) ? 0 : 1;
        // Each writer's counter gives the prefix its next line must have: B's third line must
        // start with "B 0002 ".
        EXPECT_EQ(text.left(7),
                  QStringLiteral("%1 %2 ").arg(QChar(u"AB"[who])).arg(next[who], 4, 10, QLatin1Char('0')));
        ++next[who];
    }
    // Both writers must have reached their full count, so no line was lost.
    EXPECT_EQ(next[0], lines);
    EXPECT_EQ(next[1], lines);
}

TEST_F(ActivityLog, LinesFromTwoThreadsNeverInterleave) {
    const QString path = Path(QStringLiteral("log.txt"));
    constexpr int kLines = 500;
    const QString padding = QStringLiteral("-").repeated(300);
    {
        CActivityLog log;
        log.Reopen(path);
        // Both threads share one log object, so whole lines depend on Write keeping concurrent
        // calls apart.
        auto writer = [&log, &padding](QChar who) {
            for (int i = 0; i < kLines; ++i)
                log.Write(QStringLiteral("%1 %2 ").arg(who).arg(i, 4, 10, QLatin1Char('0')) + padding);
        };
        std::thread a(writer, QLatin1Char('A'));
        std::thread b(writer, QLatin1Char('B'));
        a.join();
        b.join();
    }
    QByteArray content = testing_support::ReadFile(path);
    const QByteArray closing = CActivityLog::ClosingText().toUtf8();
    ASSERT_TRUE(content.endsWith(closing));
    content.chop(closing.size());
    const QStringList texts = LoggedTexts(content);
    ExpectEachWritersLinesWholeAndInOrder(texts, padding, kLines);
}

// Two logs on one file stand for two runs side by side: each line goes out in one append, so
// lines longer than any stream buffer still arrive whole.
TEST_F(ActivityLog, LinesOfTwoRunsOnOneFileNeverMix) {
    const QString path = Path(QStringLiteral("log.txt"));
    constexpr int kLines = 200;
    // 20000-character padding makes each line longer than a usual stream buffer, so a line written
    // in several pieces would show up mixed with the other log's.
    const QString padding = QStringLiteral("=").repeated(20000);
    {
        CActivityLog first;
        CActivityLog second;
        first.Reopen(path);
        // Both logs open the same file, as two runs would.
        second.Reopen(path);
        auto writer = [&padding](CActivityLog* log, QChar who) {
            for (int i = 0; i < kLines; ++i)
                log->Write(QStringLiteral("%1 %2 ").arg(who).arg(i, 4, 10, QLatin1Char('0')) + padding);
        };
        std::thread a(writer, &first, QLatin1Char('A'));
        std::thread b(writer, &second, QLatin1Char('B'));
        a.join();
        b.join();
    }
    const QByteArray closing = CActivityLog::ClosingText().toUtf8();
    QByteArray content = testing_support::ReadFile(path);
    // Both closing texts come last, each whole.
    ASSERT_TRUE(content.endsWith(closing + closing));
    // Both closing texts are chopped before the lines are parsed.
    content.chop(2 * closing.size());
    const QStringList texts = LoggedTexts(content);
    ExpectEachWritersLinesWholeAndInOrder(texts, padding, kLines);
}

} // namespace
