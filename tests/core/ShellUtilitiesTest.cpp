// Starting other programs: plain command lines, and URLs through the desktop or the browser.
#include "core/Paths.h"

#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UnitHelpers.h"

#include <gtest/gtest.h>

using namespace unit_helpers;
using testing_support::IsolatedEnvironment;
using testing_support::ScopedEnv;

namespace {

// The table pins the return values. The empty command line gives 3. A line of blanks only, or one
// naming a program that cannot be found, gives 2. A started program gives 32 whatever its
// arguments, so the value reports the start, not how the program ended.
TEST(RunCommandLine, ReportsWhetherTheProgramStarted) {
    const struct {
        QString commandLine;
        int expected;
    } cases[] = {
        {"", 3},
        {"   ", 2},
        {"/nonexistent/folder/program", 2},
        {"rastelle-surely-no-such-program --flag", 2},
        {"true", 32},
        {"true with \"quoted arguments\"", 32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunCommandLine(c.commandLine), c.expected) << c.commandLine.toStdString();
}

// Blanks and tabs separate words, and runs of them collapse. Double quotes group text and vanish
// even in the middle of a word, so a"b c"d becomes ab cd. Single quotes, semicolons and dollar
// signs are plain characters.
TEST(SplitCommandLine, FollowsTheQuotingRules) {
    const struct {
        QString commandLine;
        QStringList words;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog \t a  ", {"prog", "a"}},
        {"\"/opt/my tools/prog\" \"two words\" last", {"/opt/my tools/prog", "two words", "last"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog 'single' a;b $HOME", {"prog", "'single'", "a;b", "$HOME"}},
        // A doubled quote inside quotes stands for one quote.
        {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
        {"prog \"\"\"\"", {"prog", "\""}},
        // An empty pair of quotes is an empty argument.
        {"prog \"\" x", {"prog", "", "x"}},
    };
    // Traced for """": the first quote opens, the doubled pair gives one quote, and the last
    // closes, leaving one word that is a single quote character.
    for (const auto& c : cases)
        EXPECT_EQ(platform::SplitCommandLine(c.commandLine), c.words) << c.commandLine.toStdString();
}

// The program sits in a folder whose name has a blank, so its quoted path must survive splitting.
// Each argument carries text a shell would act on.
TEST(RunCommandLine, HandsArgumentsOverLiterallyWithoutAShell) {
    IsolatedEnvironment env;
    const QString output = env.root() + QStringLiteral("/arguments.txt");
    const QString marker = env.root() + QStringLiteral("/a-shell-ran");
    // WriteRecorder gives an empty string when it cannot write the script, and the ASSERT turns
    // that into a stop.
    const QString program = WriteRecorder(env.root() + QStringLiteral("/my tools/record"), output);
    ASSERT_FALSE(program.isEmpty());

    // If a shell read this argument, the command substitution would create the marker file; its
    // absence at the end shows no shell ran.
    const QString substitution = QStringLiteral("$(touch ") + marker + QLatin1Char(')');
    const QString commandLine = QLatin1Char('"') + program + QStringLiteral("\" \"a;b\" \"") + substitution +
                                QStringLiteral("\" $HOME x|y \"two words\"");
    // The result only reports the start, so the test then waits for the recorder's file before
    // reading the arguments.
    ASSERT_EQ(RunCommandLine(commandLine), 32);
    ASSERT_TRUE(WaitForFile(output));
    EXPECT_EQ(RecordedArguments(output),
              (QStringList{QStringLiteral("a;b"), substitution, QStringLiteral("$HOME"),
                           QStringLiteral("x|y"), QStringLiteral("two words")}));
    EXPECT_FALSE(QFile::exists(marker));
}

// A desktop on which "xdg-open" is a script of ours, first on PATH, and every box is recorded.
class UrlOpening {
public:
    // Members are built in declaration order. m_bin uses m_env's root, and m_path puts m_bin ahead
    // of the old PATH so the xdg-open script is found first. m_prompts takes the address of
    // m_prompter, which is built before it and destroyed after it. desktopExitCode is handed to
    // WriteRecorder for the script; the tests that pass 1 expect OpenUrl to go on to its
    // fallbacks.
    explicit UrlOpening(int desktopExitCode)
        : m_bin(m_env.root() + QStringLiteral("/bin")),
          m_path("PATH", QFile::encodeName(m_bin) + ':' + qgetenv("PATH")), m_prompts(&m_prompter) {
        WriteRecorder(m_bin + QStringLiteral("/xdg-open"), desktopOutput(), desktopExitCode);
    }

    const IsolatedEnvironment& env() const { return m_env; }
    QString desktopOutput() const { return m_env.root() + QStringLiteral("/xdg-open.txt"); }
    QString browserOutput() const { return m_env.root() + QStringLiteral("/browser.txt"); }
    const platform::ScriptedPrompter& prompter() const { return m_prompter; }

    // Registers the browser command for "http".
    void RegisterBrowser(const QString& command) const {
        // Writes the unnamed default value of http\shell\open\command under ClassesRoot. An ASSERT
        // failure here returns only from this helper, not from the calling test, though the
        // failure is still recorded.
        platform::RegKey key;
        ASSERT_EQ(key.Create(platform::Hive::ClassesRoot, QStringLiteral("http\\shell\\open\\command")),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(QString(), command), platform::ERROR_SUCCESS);
    }

private:
    IsolatedEnvironment m_env;
    QString m_bin;
    ScopedEnv m_path;
    platform::ScriptedPrompter m_prompter;
    platform::ScopedPrompter m_prompts;
};

// The URL holds a blank, an ampersand, a command substitution and a semicolon, so any splitting or
// shell reading would change what arrives.
const QString kUrl = QStringLiteral("https://example.com/a b/?q=1&r=$(id);s");

// A desktop that succeeds gets the URL as its single argument, and no box is shown.
TEST(OpenUrl, HandsTheUrlToTheDesktopAsOneArgument) {
    UrlOpening desk(0);
    OpenUrl(kUrl);
    ASSERT_TRUE(WaitForFile(desk.desktopOutput()));
    EXPECT_EQ(RecordedArguments(desk.desktopOutput()), QStringList{kUrl});
    EXPECT_TRUE(desk.prompter().records().isEmpty());
}

// Here the desktop fails and no browser command is usable: the key is missing, has no value, or
// holds an empty command. Exactly one box without an owner then asks the user to type the URL, and
// the desktop's record file shows it was still tried first.
TEST(OpenUrl, TellsTheUserToOpenTheUrlWhenNoBrowserCommandIsRegistered) {
    enum class Registered { Nothing, KeyWithoutValue, EmptyCommand };
    for (Registered registered :
         {Registered::Nothing, Registered::KeyWithoutValue, Registered::EmptyCommand}) {
        // SCOPED_TRACE puts the variant's number on every failure in this pass.
        SCOPED_TRACE(int(registered));
        UrlOpening desk(1);
        if (registered == Registered::KeyWithoutValue) {
            platform::RegKey key;
            ASSERT_EQ(key.Create(platform::Hive::ClassesRoot, QStringLiteral("http\\shell\\open\\command")),
                      platform::ERROR_SUCCESS);
        } else if (registered == Registered::EmptyCommand) {
            desk.RegisterBrowser(QString());
        }

        OpenUrl(kUrl);

        EXPECT_TRUE(QFile::exists(desk.desktopOutput()));
        const QList<platform::ScriptedPrompter::Record> records = desk.prompter().records();
        ASSERT_EQ(records.size(), 1);
        EXPECT_FALSE(records[0].hadOwner);
        EXPECT_EQ(records[0].title, QStringLiteral("Rastelle"));
        EXPECT_EQ(records[0].text, UrlCannotBeOpenedText().arg(kUrl));
        // Pins the wording itself, so a change to the shared text is caught here too.
        EXPECT_EQ(records[0].text, QStringLiteral("The url can't be opened, Please type \"") + kUrl +
                                       QStringLiteral("\" in the browser address bar and press Enter key to "
                                                      "continue."));
        // An OK button with the question icon, combined as bit flags.
        EXPECT_EQ(records[0].type, unsigned(platform::MB_OK | platform::MB_ICONQUESTION));
    }
}

// A browser command and the program it must start; "<dir>" in either is replaced by the test's
// root before use.
struct BrowserCase {
    const char* what;
    QString command;     // "<dir>" stands for the test's folder
    QString startedPath; // the program that must receive the URL, "<dir>" likewise
};

void PrintTo(const BrowserCase& c, std::ostream* os) {
    *os << c.what;
}

class OpenUrlWithBrowser : public ::testing::TestWithParam<BrowserCase> {};

// The recorder is placed where the command's program should resolve, so the URL is recorded only
// if the path is parsed as the row expects. Other words such as --new or -url must not reach the
// browser.
TEST_P(OpenUrlWithBrowser, StartsTheRegisteredBrowserWithTheUrlAsItsOnlyArgument) {
    UrlOpening desk(1);
    const QString dir = desk.env().root();
    QString command = GetParam().command;
    command.replace(QStringLiteral("<dir>"), dir);
    QString started = GetParam().startedPath;
    started.replace(QStringLiteral("<dir>"), dir);
    ASSERT_FALSE(WriteRecorder(started, desk.browserOutput()).isEmpty());
    desk.RegisterBrowser(command);

    OpenUrl(kUrl);

    ASSERT_TRUE(WaitForFile(desk.browserOutput())) << command.toStdString();
    EXPECT_EQ(RecordedArguments(desk.browserOutput()), QStringList{kUrl});
    EXPECT_TRUE(desk.prompter().records().isEmpty());
}

// Traced for the last row: the quoted "<dir>/apps/my browser" is cut at the blank after its last
// separator, so <dir>/apps/my is started. In the first row the blank lies before the last
// separator and stays in the path.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenUrlWithBrowser,
    ::testing::Values(
        BrowserCase{"QuotedPathWithBlanks", "\"<dir>/my browser/browser\" --new %1",
                    "<dir>/my browser/browser"},
        BrowserCase{"QuotedPathWithQuotedPlaceholder", "\"<dir>/apps/browser\" \"%1\"", "<dir>/apps/browser"},
        BrowserCase{"UnquotedPath", "<dir>/apps/browser -url %1", "<dir>/apps/browser"},
        BrowserCase{"LeadingBlank", " <dir>/apps/browser %1", "<dir>/apps/browser"},
        // The path ends at the first blank after its last separator, even inside quotes.
        BrowserCase{"BlankInTheFileNameCutsThePath", "\"<dir>/apps/my browser\" %1", "<dir>/apps/my"}),
    [](const ::testing::TestParamInfo<BrowserCase>& info) { return std::string(info.param.what); });

// Here the desktop fails and the registered browser does not exist. No box is shown, and the
// desktop was still tried.
TEST(OpenUrl, ABrowserThatCannotBeStartedPassesSilently) {
    UrlOpening desk(1);
    desk.RegisterBrowser(QStringLiteral("\"") + desk.env().root() + QStringLiteral("/missing/browser\" %1"));
    OpenUrl(kUrl);
    EXPECT_TRUE(QFile::exists(desk.desktopOutput()));
    EXPECT_TRUE(desk.prompter().records().isEmpty());
}

} // namespace
