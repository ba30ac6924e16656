// Message boxes through the replaceable prompter: safe answers and the scripted prompter of tests.
#include "platform/Prompt.h"

#include "tests/support/UnitHelpers.h"

#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Each case pairs a box style with the answer SafeAnswer must give. Going by the table, a style
// that offers No gets IDNO. One that offers Cancel but no No gets IDCANCEL, and MB_OK gets IDOK.
// An icon flag ORed in never changes the answer.
TEST(Prompt, SafeAnswerChangesNothing) {
    const struct {
        unsigned type;
        int expected;
    } cases[] = {
        {MB_OK, IDOK},           {MB_OK | MB_ICONERROR, IDOK},
        {MB_YESNO, IDNO},        {MB_YESNO | MB_ICONQUESTION, IDNO},
        {MB_YESNOCANCEL, IDNO},  {MB_YESNOCANCEL | MB_ICONWARNING, IDNO},
        {MB_OKCANCEL, IDCANCEL}, {MB_RETRYCANCEL | MB_ICONINFORMATION, IDCANCEL},
    };
    // Streaming c.type names the failing case, since otherwise only the two answers would be
    // printed.
    for (const auto& c : cases)
        EXPECT_EQ(SafeAnswer(c.type), c.expected) << "type " << c.type;
}

TEST(Prompt, ScriptedPrompterRecordsEveryBoxAndAnswersInScriptOrder) {
    ScriptedPrompter prompter;
    // The ScopedPrompter routes every MessageBox call below to this prompter until the end of the
    // test body.
    ScopedPrompter installed(&prompter);
    // Answers are consumed in the order queued: the first box gets IDYES and the second IDCANCEL.
    // Any later box falls back to SafeAnswer and is counted as unscripted.
    prompter.Answer(IDYES);
    prompter.Answer(IDCANCEL);

    QObject owner;
    owner.setObjectName(QStringLiteral("mainDialog"));
    // The owner's object name is recorded with the box, so a check can tell which dialog asked.
    EXPECT_EQ(MessageBox(&owner, QStringLiteral("Replace it?"), QStringLiteral("Rastelle"),
                         MB_YESNOCANCEL | MB_ICONQUESTION),
              IDYES);
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Second"), QStringLiteral("Other title"), MB_OKCANCEL),
              IDCANCEL);
    // The script is used up: the safe answer, counted as unscripted.
    EXPECT_EQ(MessageBox(&owner, QStringLiteral("Third"), QStringLiteral("Rastelle"), MB_YESNO), IDNO);
    // With the script empty, MB_OK gets IDOK. This is the second unscripted box, so
    // unscriptedCount ends at 2.
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Fourth"), QStringLiteral("Rastelle"), MB_OK), IDOK);

    const QList<ScriptedPrompter::Record> records = prompter.records();
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0].owner.data(), &owner);
    EXPECT_TRUE(records[0].hadOwner);
    EXPECT_EQ(records[0].ownerName, QStringLiteral("mainDialog"));
    EXPECT_EQ(records[0].title, QStringLiteral("Rastelle"));
    EXPECT_EQ(records[0].text, QStringLiteral("Replace it?"));
    EXPECT_EQ(records[0].type, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(records[0].answer, IDYES);
    EXPECT_TRUE(records[0].scripted);

    // A null owner is recorded as hadOwner false with an empty ownerName.
    EXPECT_FALSE(records[1].hadOwner);
    EXPECT_TRUE(records[1].ownerName.isEmpty());
    EXPECT_EQ(records[1].title, QStringLiteral("Other title"));
    EXPECT_EQ(records[1].answer, IDCANCEL);
    EXPECT_TRUE(records[1].scripted);

    EXPECT_EQ(records[2].answer, IDNO);
    EXPECT_FALSE(records[2].scripted);
    EXPECT_EQ(records[3].answer, IDOK);
    EXPECT_FALSE(records[3].scripted);
    EXPECT_EQ(prompter.unscriptedCount(), 2);
}

// The inner prompter is installed over the outer one. When its ScopedPrompter is destroyed, boxes
// reach the outer prompter again, so the outer one holds only the "outer" box. Uninstalling
// restores the previous prompter rather than leaving none.
TEST(Prompt, ScriptedPrompterIsUninstalledWithItsScope) {
    ScriptedPrompter outer;
    ScopedPrompter installedOuter(&outer);
    {
        ScriptedPrompter inner;
        ScopedPrompter installedInner(&inner);
        MessageBox(nullptr, QStringLiteral("inner"), QStringLiteral("Rastelle"), MB_OK);
        EXPECT_EQ(inner.records().size(), 1);
    }
    MessageBox(nullptr, QStringLiteral("outer"), QStringLiteral("Rastelle"), MB_OK);
    ASSERT_EQ(outer.records().size(), 1);
    EXPECT_EQ(outer.records()[0].text, QStringLiteral("outer"));
}

TEST(Prompt, ScriptedPrompterAnswersBoxesFromOtherThreads) {
    ScriptedPrompter prompter;
    ScopedPrompter installed(&prompter);
    prompter.Answer(IDRETRY);
    int firstAnswer = 0;
    // firstAnswer is captured by reference, and the join below completes the write before it is
    // read.
    std::thread worker([&] {
        firstAnswer =
            MessageBox(nullptr, QStringLiteral("from a worker"), QStringLiteral("Rastelle"), MB_RETRYCANCEL);
    });
    worker.join();
    EXPECT_EQ(firstAnswer, IDRETRY);

    // Many threads at once: every box is recorded once and gets the safe answer.
    constexpr int kThreads = 4;
    constexpr int kBoxesEach = 50;
    std::vector<std::thread> threads;
    // The counter is atomic because all four threads may increment it at once.
    std::atomic<int> wrongAnswers{0};
    // Four threads each show 50 boxes with an empty script, so all 200 must get IDNO. The prompter
    // must then hold 201 records: a record lost or doubled under concurrent calls changes this
    // count.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kBoxesEach; ++i) {
                if (MessageBox(nullptr, QStringLiteral("box"), QStringLiteral("Rastelle"), MB_YESNO) != IDNO)
                    ++wrongAnswers;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_EQ(prompter.records().size(), 1 + kThreads * kBoxesEach);
    EXPECT_EQ(prompter.unscriptedCount(), kThreads * kBoxesEach);
    // The worker's record stays first because that thread was joined before the others started.
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("from a worker"));
}

} // namespace
