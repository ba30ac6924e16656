// The manual page built from dist/pixolve.1.in: an entry for every option the program's own usage
// text names, every section a reader looks for, every exit code, and no mistakes that groff sees.
#include "core/CommandLine.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString ManPage() {
    return QString::fromUtf8(testing_support::ReadFile(QStringLiteral(MAN_PAGE)));
}

// The options the usage text of pixolve -h names: the dash words before each " : ".
QSet<QString> UsageOptions() {
    testing_support::IsolatedEnvironment env;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PIXOLVE_PATH), {QStringLiteral("-h")});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), kExitUsage);
    QSet<QString> options;
    static const QRegularExpression dashWord(QStringLiteral("(?<!\\S)-[^\\s<]+"));
    for (const QString& line :
         QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QStringLiteral(" : "));
        if (colon < 0)
            continue;
        for (const QRegularExpressionMatch& m : dashWord.globalMatch(line.left(colon)))
            options << m.captured();
    }
    return options;
}

// The words of the tags of the page's option-like entries: the line after each ".TP", without its
// macro, split at blanks, quotes and commas ("\-f" and "first" from .BI \-f " first").
QSet<QString> TagWords(const QString& page) {
    QSet<QString> words;
    const QStringList lines = page.split(QLatin1Char('\n'));
    static const QRegularExpression separators(QStringLiteral("[\\s\",]+"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != QLatin1String(".TP"))
            continue;
        const QString tag = lines[i + 1].section(QLatin1Char(' '), 1);
        for (const QString& word : tag.split(separators, Qt::SkipEmptyParts))
            words << word;
    }
    return words;
}

TEST(ManPage, HasAnEntryForEveryOptionOfTheUsageText) {
    const QSet<QString> options = UsageOptions();
    ASSERT_TRUE(options.contains(QStringLiteral("-i")))
        << QStringList(options.begin(), options.end()).join(' ').toStdString();
    const QSet<QString> tags = TagWords(ManPage());
    for (const QString& option : options)
        EXPECT_TRUE(tags.contains(QStringLiteral("\\") + option)) << option.toStdString();
}

TEST(ManPage, HasItsSectionsAndEveryExitCode) {
    const QString page = ManPage();
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES",
                                "ENVIRONMENT", "KEYBOARD", "EXAMPLES"})
        EXPECT_TRUE(page.contains(QStringLiteral("\n.SH %1\n").arg(QLatin1String(section)))) << section;
    const QSet<QString> tags = TagWords(page);
    for (const int code : {kExitConverted, kExitSourceUnreadable, kExitNotConverted, kExitUsage})
        EXPECT_TRUE(tags.contains(QString::number(code))) << code;
    EXPECT_TRUE(tags.contains(QStringLiteral("RASTELLE_OPEN_WITH")));
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("@[A-Z_]+@"))));
    EXPECT_TRUE(page.contains(QStringLiteral("<prefix>/" INSTALL_DATA_DIR "/help.chm")));
}

TEST(ManPage, RendersWithoutWarnings) {
    QProcess groff;
    groff.start(QStringLiteral(GROFF_PATH),
                {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-z"),
                 QStringLiteral("-Tutf8"), QStringLiteral(MAN_PAGE)});
    ASSERT_TRUE(groff.waitForFinished(30000));
    EXPECT_EQ(groff.exitCode(), 0);
    EXPECT_EQ(groff.readAllStandardError(), QByteArray());
}

} // namespace
