// The hyperlink control on a label of a dialog: binding, fitting to its text, colours and
// underlining while idle, hovered and visited, and what a click opens or reports.
#include "about/XHyperLink.h"
#include "core/Paths.h"
#include "platform/Registry.h"
#include "tests/about/AboutTestUtil.h"
#include "tests/support/WindowInput.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace about_test;

namespace {

using about_test::PrintTo;

// kLinkId is also the label's objectName. The label's place is larger than its text in both
// directions, so a link that shrinks to fit shows how far each edge moved.
constexpr int kLinkId = 1005;
const QRect kLabelPlace(50, 40, 300, 40);

// Records the registered message of links as their parent receives it.
class MessageRecorder : public QObject {
public:
    // Returning false lets the dialog still receive every event. Only the registered click message
    // is recorded, as a (wParam, lParam) pair.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == WM_XHYPERLINK_CLICKED) {
            const auto* message = static_cast<CXHyperLinkClickedEvent*>(event);
            messages.append({message->wParam, message->lParam});
        }
        return false;
    }
    QList<std::pair<int, int>> messages;
};

// A dialog with one label, large enough text to cover whole pixels, and a link bound to it.
class HyperLinkTest : public AboutTest {
protected:
    // Bold 24-pixel text makes the glyphs cover whole pixels, so TextColour reads the true text
    // colour. At 400x200 the dialog holds the label's place (x 50 to 349, y 40 to 79). The event
    // filter sits on the dialog because it is the links' parent.
    HyperLinkTest() {
        QFont big = dialog.font();
        big.setPixelSize(24);
        big.setBold(true);
        dialog.setFont(big);
        dialog.resize(400, 200);
        dialog.installEventFilter(&recorder);
    }

    // The label's objectName is the link id, which is how SubclassDlgItem finds it.
    QLabel* AddLabel(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
        auto* label = new QLabel(text, &dialog);
        label->setObjectName(QString::number(kLinkId));
        label->setAlignment(alignment);
        label->setGeometry(kLabelPlace);
        return label;
    }

    // Binds the link to a label and shows the dialog.
    void ShowLink(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
        AddLabel(text, alignment);
        ASSERT_TRUE(link.SubclassDlgItem(kLinkId, &dialog));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // From outside, so that the link sees the mouse arrive wherever the mouse was before.
    void MoveMouseOverLink() {
        MoveMouseAway();
        window_input::MoveMouse(&link);
    }
    void MoveMouseAway() { window_input::MoveMouse(&dialog, QPoint(5, 5)); }
    // Polls for up to 2 s for the link to notice the mouse has gone.
    bool MouseHasLeft() {
        return QTest::qWaitFor([this] { return !link.IsHovering(); }, 2000);
    }

    QString Folder(const QString& name) const { return env.root() + QLatin1Char('/') + name; }

    // The result OpenLinkTarget reports, once it has come; 0 when none came.
    static int OpenLinkTarget(const QString& location) {
        int result = 0;
        CXHyperLink::OpenLinkTarget(location, false, [&result](int outcome) { result = outcome; });
        EXPECT_TRUE(QTest::qWaitFor([&result] { return result != 0; }, 20000));
        return result;
    }

    // After binding, the link is one of the dialog's children. Members are destroyed in reverse
    // order, so link goes first and leaves its parent before the dialog destroys its children.
    QDialog dialog;
    MessageRecorder recorder;
    CXHyperLink link;
};

struct BindCase {
    const char* name;
    const char* labelText;
    const char* targetBefore;
    const char* text;
    const char* target;
};

class HyperLinkBindTest : public HyperLinkTest, public ::testing::WithParamInterface<BindCase> {};

// Binding must replace the label: the only QLabel with that id is the link itself. An empty target
// takes the label's text, and empty label text takes the target. The tooltip always shows the
// target, the cursor is a pointing hand, and idle text is (0, 0, 238).
TEST_P(HyperLinkBindTest, TakesTheLabelsPlaceWithTargetTooltipAndHandCursor) {
    const BindCase c = GetParam();
    link.SetLinkTarget(QString::fromUtf8(c.targetBefore));
    ShowLink(QString::fromUtf8(c.labelText));
    EXPECT_EQ(dialog.findChildren<QLabel*>(QString::number(kLinkId)), QList<QLabel*>{&link});
    EXPECT_TRUE(link.isVisible());
    EXPECT_EQ(link.text(), QString::fromUtf8(c.text));
    EXPECT_EQ(link.GetLinkTarget(), QString::fromUtf8(c.target));
    EXPECT_EQ(link.toolTip(), QString::fromUtf8(c.target));
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(TextColour(&link), QColor(0, 0, 238));
}

INSTANTIATE_TEST_SUITE_P(
    Labels, HyperLinkBindTest,
    ::testing::Values(BindCase{"TextBecomesTarget", "Visit HomePage", "", "Visit HomePage", "Visit HomePage"},
                      BindCase{"TargetBecomesText", "", "https://a.example/", "https://a.example/",
                               "https://a.example/"},
                      BindCase{"BothKept", "Home", "https://a.example/", "Home", "https://a.example/"}),
    [](const auto& info) { return std::string(info.param.name); });

// Binding fails both for an id no child has and for a null parent.
TEST_F(HyperLinkTest, BindingFailsWithoutSuchLabel) {
    AddLabel(QStringLiteral("Text"));
    EXPECT_FALSE(link.SubclassDlgItem(kLinkId + 1, &dialog));
    EXPECT_FALSE(link.SubclassDlgItem(kLinkId, nullptr));
}

struct FitCase {
    const char* name;
    Qt::Alignment alignment;
    enum { KeepLeft, Centre, KeepRight } horizontal;
    bool verticalCentre;
};

class HyperLinkFitTest : public HyperLinkTest, public ::testing::WithParamInterface<FitCase> {};

// The text is measured with an underlined font, the font the link must fit. Centring may change
// width or height by 1, so the two margins stay equal. For example, 300 wide less 171 leaves 129,
// an odd spare, so the link is 170 or 172 wide with margins of 65 and 65 or 64 and 64. Otherwise
// the size must match exactly and the edge named by the alignment must not move.
TEST_P(HyperLinkFitTest, ShrinksToItsTextByItsAlignment) {
    const FitCase c = GetParam();
    ShowLink(QStringLiteral("Open Help File"), c.alignment);
    QFont underlined = link.font();
    underlined.setUnderline(true);
    const QSize text = QFontMetrics(underlined).size(Qt::TextSingleLine, link.text());
    const QRect fitted = link.geometry();
    const int leftMoved = fitted.left() - kLabelPlace.left();
    const int rightMoved = kLabelPlace.right() - fitted.right();
    const int topMoved = fitted.top() - kLabelPlace.top();
    const int bottomMoved = kLabelPlace.bottom() - fitted.bottom();

    EXPECT_NEAR(fitted.width(), text.width(), c.horizontal == FitCase::Centre ? 1 : 0);
    EXPECT_NEAR(fitted.height(), text.height(), c.verticalCentre ? 1 : 0);
    switch (c.horizontal) {
    case FitCase::KeepLeft:
        EXPECT_EQ(leftMoved, 0);
        break;
    case FitCase::Centre:
        EXPECT_EQ(leftMoved, rightMoved);
        break;
    case FitCase::KeepRight:
        EXPECT_EQ(rightMoved, 0);
        break;
    }
    if (c.verticalCentre)
        EXPECT_EQ(topMoved, bottomMoved);
    else
        EXPECT_EQ(topMoved, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, HyperLinkFitTest,
    ::testing::Values(FitCase{"Left", Qt::AlignLeft | Qt::AlignTop, FitCase::KeepLeft, false},
                      FitCase{"Centred", Qt::AlignHCenter | Qt::AlignTop, FitCase::Centre, false},
                      FitCase{"Right", Qt::AlignRight | Qt::AlignTop, FitCase::KeepRight, false},
                      FitCase{"VerticallyCentred", Qt::AlignLeft | Qt::AlignVCenter, FitCase::KeepLeft,
                              true}),
    [](const auto& info) { return std::string(info.param.name); });

// SetColours takes the idle, visited and hover colours in that order. Hover shows only while the
// mouse is over the link, and it wins over visited: a visited link still turns to the hover
// colour.
TEST_F(HyperLinkTest, HoverColourWhileTheMouseIsOverLinkOrVisitedColourOnceItLeaves) {
    ShowLink(QStringLiteral("Open Help File"));
    link.SetColours(QColor(0, 0, 200), QColor(120, 0, 120), QColor(200, 0, 0));
    EXPECT_EQ(TextColour(&link), QColor(0, 0, 200));

    MoveMouseOverLink();
    EXPECT_TRUE(link.IsHovering());
    EXPECT_EQ(TextColour(&link), QColor(200, 0, 0));

    MoveMouseAway();
    EXPECT_TRUE(MouseHasLeft());
    EXPECT_EQ(TextColour(&link), QColor(0, 0, 200));

    link.SetVisited(true);
    EXPECT_EQ(TextColour(&link), QColor(120, 0, 120));
    MoveMouseOverLink();
    EXPECT_EQ(TextColour(&link), QColor(200, 0, 0));
}

struct UnderlineCase {
    const char* name;
    int mode;
    bool idle;
    bool hovered;
};

class HyperLinkUnderlineTest : public HyperLinkTest, public ::testing::WithParamInterface<UnderlineCase> {};

// Mode -1 underlines only while hovering, 0 never and 1 always. The underline is checked on the
// link's font before hovering, during it and after the mouse has left.
TEST_P(HyperLinkUnderlineTest, UnderlinedByItsMode) {
    const UnderlineCase c = GetParam();
    ShowLink(QStringLiteral("Open Help File"));
    link.SetUnderline(c.mode);
    EXPECT_EQ(link.font().underline(), c.idle);
    MoveMouseOverLink();
    EXPECT_EQ(link.font().underline(), c.hovered);
    MoveMouseAway();
    EXPECT_TRUE(MouseHasLeft());
    EXPECT_EQ(link.font().underline(), c.idle);
}

INSTANTIATE_TEST_SUITE_P(Modes, HyperLinkUnderlineTest,
                         ::testing::Values(UnderlineCase{"WhileHovering", -1, false, true},
                                           UnderlineCase{"Never", 0, false, false},
                                           UnderlineCase{"Always", 1, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClickCase {
    const char* name;
    bool openTarget;
    bool notifyParent;
    int openerExit; // exit code of the desktop's opener
    bool visited;
    bool beep;
};

class HyperLinkClickTest : public HyperLinkTest, public ::testing::WithParamInterface<ClickCase> {};

// The opener is a script named xdg-open placed first on PATH, and its exit code decides success.
// The target contains a space and must reach it as a single argument. The parent's message and the
// clicked signal come before the click returns. Visited is set when the target opened or the link
// does not open targets. A failure brings one beep and one OK box owned by the dialog.
TEST_P(HyperLinkClickTest, ClickOpensTheTargetOrReportsToTheParent) {
    const ClickCase c = GetParam();
    const FakeProgram opener(Folder(QStringLiteral("bin")), QStringLiteral("xdg-open"), c.openerExit, true);
    ShowLink(QStringLiteral("Open Help File"));
    link.SetLinkTarget(QStringLiteral("https://www.quillworks.example/a b"));
    link.SetOpenTarget(c.openTarget);
    link.SetNotifyParent(c.notifyParent);
    const QColor before = TextColour(&link);
    QSignalSpy clicked(&link, &CXHyperLink::clicked);

    QTest::mouseClick(&link, Qt::LeftButton);

    // The parent hears of the click at once.
    const QList<std::pair<int, int>> expected =
        c.notifyParent ? QList<std::pair<int, int>>{{kLinkId, 0}} : QList<std::pair<int, int>>{};
    EXPECT_EQ(recorder.messages, expected);
    ASSERT_EQ(clicked.size(), c.notifyParent ? 1 : 0);
    if (c.notifyParent) {
        EXPECT_EQ(clicked.first().first().toInt(), kLinkId);
    }
    // The desktop's opener is asked exactly when the link opens its target; its verdict comes
    // when it ends.
    if (c.openTarget) {
        // runs() counts finished runs, so this waits for the opener to end and deliver its
        // verdict, not just to start.
        ASSERT_TRUE(QTest::qWaitFor([&] { return opener.runs() == 1; }, 20000));
        EXPECT_EQ(opener.arguments(), QStringList{link.GetLinkTarget()});
    } else {
        EXPECT_FALSE(opener.ran());
    }
    if (c.beep) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return beeps.count() > 0; }, 20000));
    }
    EXPECT_EQ(beeps.count(), c.beep ? 1 : 0);
    EXPECT_EQ(link.GetVisited(), c.visited);
    MoveMouseAway();
    EXPECT_TRUE(MouseHasLeft());
    // The mouse is moved away first so the hover colour does not hide the idle or visited colour.
    // (85, 26, 139) is the default visited colour.
    EXPECT_EQ(TextColour(&link), c.visited ? QColor(85, 26, 139) : before);
    // A target that nothing could open is also said in words, in a box owned by the dialog.
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), c.beep ? 1 : 0);
    if (c.beep) {
        EXPECT_EQ(records[0].text, UrlCannotBeOpenedText().arg(link.GetLinkTarget()));
        EXPECT_EQ(records[0].title, QStringLiteral("Rastelle"));
        EXPECT_EQ(records[0].owner.data(), &dialog);
        EXPECT_EQ(records[0].type & platform::MB_TYPEMASK, unsigned(platform::MB_OK));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, HyperLinkClickTest,
    ::testing::Values(ClickCase{"OpenTargetOffNotifiesParent", false, true, 0, true, false},
                      ClickCase{"OpenedByTheDesktop", true, false, 0, true, false},
                      ClickCase{"NothingCanOpenIt", true, false, 1, false, true},
                      ClickCase{"NothingCanOpenItButParentHears", true, true, 1, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A double click must count as one click: one message to the parent and one run of the opener. The
// test waits for the first run and then checks that it is the only one.
TEST_F(HyperLinkTest, ADoubleClickIsOneClick) {
    const FakeProgram opener(Folder(QStringLiteral("bin")), QStringLiteral("xdg-open"), 0, true);
    ShowLink(QStringLiteral("https://www.quillworks.example/"));
    link.SetNotifyParent(true);

    QTest::mouseDClick(&link, Qt::LeftButton);

    EXPECT_EQ(recorder.messages, (QList<std::pair<int, int>>{{kLinkId, 0}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.runs() > 0; }, 20000));
    EXPECT_EQ(opener.runs(), 1);
    EXPECT_TRUE(link.GetVisited());
}

// The opener here is gated and exits with 3. The click returns while it still waits on its pipe,
// so the link already counts as visited. Once Release() lets the opener end, its failure clears
// visited and brings the beep and the message box.
TEST_F(HyperLinkTest, TheWindowDoesNotWaitForTheOpenerAndHearsItsFailureWhenItEnds) {
    const FakeProgram opener(Folder(QStringLiteral("bin")), QStringLiteral("xdg-open"), 3, true, true);
    ShowLink(QStringLiteral("https://www.quillworks.example/"));

    QTest::mouseClick(&link, Qt::LeftButton);

    // The click has returned while the opener still runs: the link counts as opened for now.
    EXPECT_EQ(opener.runs(), 0);
    EXPECT_TRUE(link.GetVisited());
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_TRUE(prompter.records().isEmpty());

    opener.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return beeps.count() > 0; }, 20000));
    EXPECT_EQ(opener.runs(), 1);
    EXPECT_FALSE(link.GetVisited());
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].text,
              UrlCannotBeOpenedText().arg(QStringLiteral("https://www.quillworks.example/")));
}

struct BrowserCase {
    const char* name;
    const char* command; // %B stands for the browser's path
    QStringList arguments;
};

class RegisteredBrowserTest : public HyperLinkTest, public ::testing::WithParamInterface<BrowserCase> {};

// The registry maps .htm to htmlfile, whose shell\open\command holds the command line. The opener
// exits with 1, so the link must fall back on that command line. The browser's folder name
// contains a space, so the quoted path must survive when the command is split into arguments.
TEST_P(RegisteredBrowserTest, TheBrowserForHtmFilesOpensWhatTheDesktopCannot) {
    const BrowserCase c = GetParam();
    const FakeProgram opener(Folder(QStringLiteral("bin")), QStringLiteral("xdg-open"), 1, true);
    const FakeProgram browser(Folder(QStringLiteral("browser dir")), QStringLiteral("browser"), 0, false);
    platform::RegKey key;
    ASSERT_EQ(key.Create(platform::Hive::ClassesRoot, QStringLiteral(".htm")), platform::ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(QString(), QStringLiteral("htmlfile")), platform::ERROR_SUCCESS);
    ASSERT_EQ(key.Create(platform::Hive::ClassesRoot, QStringLiteral("htmlfile\\shell\\open\\command")),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(
        key.SetString(QString(), QString::fromUtf8(c.command).replace(QStringLiteral("%B"), browser.path())),
        platform::ERROR_SUCCESS);
    const QString location = QStringLiteral("https://www.quillworks.example/rastelle");

    // A started browser reports 32, the result of starting a command line.
    EXPECT_EQ(OpenLinkTarget(location), 32);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.runs() == 1; }, 20000));
    EXPECT_EQ(browser.arguments(), c.arguments);
    // The desktop's opener is still tried first; the browser only runs after it fails.
    EXPECT_TRUE(opener.ran());

    // A click that opens the target this way marks the link visited, without a beep.
    ShowLink(QStringLiteral("Visit HomePage"));
    link.SetLinkTarget(location);
    QTest::mouseClick(&link, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.runs() == 2; }, 20000));
    EXPECT_TRUE(link.GetVisited());
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_TRUE(prompter.records().isEmpty());
}

const QString kLocation = QStringLiteral("https://www.quillworks.example/rastelle");

// "%1" is replaced by the location. Anything after a plain %1 is dropped, so "-y" never reaches
// the browser. A command without a placeholder gets the location added as its last argument.
INSTANTIATE_TEST_SUITE_P(
    Commands, RegisteredBrowserTest,
    ::testing::Values(BrowserCase{"QuotedPlaceholderCut", "\"%B\" \"%1\" -new-tab", {kLocation}},
                      BrowserCase{"PlainPlaceholderCut", "\"%B\" -x %1 -y", {"-x", kLocation}},
                      BrowserCase{"NoPlaceholder", "\"%B\" -x", {"-x", kLocation}}),
    [](const auto& info) { return std::string(info.param.name); });

// With .htm mapped to htmlfile but no command stored for it, a failing opener leaves kShellFailed
// as the result. An empty target must give kEmptyTarget.
TEST_F(HyperLinkTest, WithoutARegisteredBrowserTheDesktopsFailureIsTheResult) {
    const FakeProgram opener(Folder(QStringLiteral("bin")), QStringLiteral("xdg-open"), 1, true);
    platform::RegKey key;
    ASSERT_EQ(key.Create(platform::Hive::ClassesRoot, QStringLiteral(".htm")), platform::ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(QString(), QStringLiteral("htmlfile")), platform::ERROR_SUCCESS);

    EXPECT_EQ(OpenLinkTarget(QStringLiteral("https://a.example/")), CXHyperLink::kShellFailed);
    EXPECT_EQ(OpenLinkTarget(QString()), CXHyperLink::kEmptyTarget);
}

} // namespace
