// The Ghostscript binding, driven against the recording stand-in library.
#include "engine/ArgumentBuilder.h"
#include "engine/GhostscriptApi.h"
#include "platform/Prompt.h"
#include "tests/engine/EngineTestUtil.h"

#include <QRegularExpression>
#include <memory>

using namespace engine_tests;
using platform::ScriptedPrompter;

namespace {

// Sanitizer builds keep libraries mapped after they are unloaded (see SharedLibrary.cpp).
QStringList Unloaded() {
#if defined(__SANITIZE_ADDRESS__)
    // Sanitizer builds record no unload, so the expected call lists end without it there.
    return {};
#else
    return {QStringLiteral("unload")};
#endif
}

// A minimal job; 4 is the code that FormatFromExtension gives .png.
GhostscriptJob PngJob() {
    GhostscriptJob job;
    job.input = QStringLiteral("/in/a.pdf");
    job.output = QStringLiteral("/out/a.png");
    job.formatCode = 4;
    return job;
}

class Binding : public ::testing::Test {
protected:
    EngineEnvironment engine;
    ScriptedPrompter prompter;
    platform::ScopedPrompter prompts{&prompter};
};

TEST_F(Binding, HandsTheInterpreterTheProgramNameFollowedByTheBuiltVector) {
    engine.UseLibrary(FakeGhostscript());
    ConversionSettings settings = DefaultSettings();
    settings.JPGnColors = 1;
    settings.JPGnQuanlity = 60;
    settings.JPGnResolution = 96;
    // The non-ASCII input is part of the compared vector, so it must reach the interpreter
    // unchanged.
    const QString input = QStringLiteral("/in/Ω 漢字 report.pdf");
    const QString output = QStringLiteral("/out/report.jpg");
    const GhostscriptJob job{input, output, 1, QString(), 2, 4, false, settings};
    {
        // The binding lives only in this block, so it is torn down before anything recorded is
        // read.
        CAPI api;
        ASSERT_TRUE(api.bReady);
        EXPECT_TRUE(RunGhostscript(job, api));
    }
    GhostscriptJob located = job;
    // The vector is rebuilt with this search path set; since the recorded arguments must equal
    // pixolve followed by it, RunGhostscript must have passed the same path, first, as -I.
    located.libPath = QStringLiteral("/fake/lib:/fake/fonts");
    const QStringList built = GhostscriptArguments(located);
    EXPECT_TRUE(built.contains(QStringLiteral("-dJPEGQ=60")));
    ASSERT_FALSE(built.isEmpty());
    EXPECT_EQ(built.first(), QStringLiteral("-I/fake/lib:/fake/fonts"));
    EXPECT_EQ(engine.RecordedArguments(), QStringList{QStringLiteral("pixolve")} + built);
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(Binding, CallsTheInterpreterInOrderAndSilencesItsStreams) {
    engine.UseLibrary(FakeGhostscript());
    {
        CAPI api;
        api.AddArg("-q");
        EXPECT_TRUE(api.InitWithArgs());
    }
    QStringList calls = engine.RecordedCalls();
#if defined(__SANITIZE_ADDRESS__)
    // Libraries stay mapped in sanitizer builds: only the process's first load is recorded.
    calls.removeAll(QStringLiteral("load"));
    const QStringList loaded;
#else
    const QStringList loaded{QStringLiteral("load")};
#endif
    // The interpreter's entry points must be called in this order, wrapped in one load and one
    // unload of the library.
    const QStringList expected = loaded +
                                 QStringList{"gsapi_new_instance", "gsapi_set_stdio", "gsapi_init_with_args",
                                             "gsapi_exit", "gsapi_delete_instance"} +
                                 Unloaded();
    EXPECT_EQ(calls, expected);
    // The output callbacks take everything they are given; input is at its end at once.
    static const QRegularExpression stream(QStringLiteral("^(stdout|stderr)=(\\d+)/(\\d+)$"));
    QStringList streams;
    for (const QString& line : engine.Recorded()) {
        if (const QRegularExpressionMatch m = stream.match(line); m.hasMatch()) {
            streams << m.captured(1);
            // Both numbers on each stream line must match and be above zero.
            EXPECT_EQ(m.captured(2), m.captured(3)) << line.toStdString();
            EXPECT_GT(m.captured(3).toInt(), 0);
        }
    }
    EXPECT_EQ(streams, (QStringList{"stdout", "stderr"}));
    EXPECT_TRUE(engine.Recorded().contains(QStringLiteral("stdin=0")));
}

struct ResultCase {
    int code;
    bool converted;
};

class BindingResult : public Binding, public ::testing::WithParamInterface<ResultCase> {};

// Zero and positive codes count as converted, and of the negative ones only -101 does; -1, -100
// and -102 fail.
TEST_P(BindingResult, NegativeCodesOtherThanQuitFail) {
    engine.UseLibrary(FakeGhostscript());
    engine.SetResult(GetParam().code);
    CAPI api;
    api.AddArg("-q");
    EXPECT_EQ(api.InitWithArgs(), GetParam().converted);
}

INSTANTIATE_TEST_SUITE_P(Codes, BindingResult,
                         ::testing::Values(ResultCase{0, true}, ResultCase{1, true}, ResultCase{-1, false},
                                           ResultCase{-100, false}, ResultCase{-101, true},
                                           ResultCase{-102, false}));

TEST_F(Binding, LibraryLackingOneEntryPointIsNotUsed) {
    engine.UseLibrary(FakeGhostscriptWithoutPoll());
    {
        CAPI api;
        EXPECT_EQ(api.pInstance, nullptr);
        EXPECT_FALSE(api.bReady);
        EXPECT_FALSE(bGsInstanceActive.load());
        api.AddArg("-q");
        EXPECT_FALSE(api.InitWithArgs());
    }
    // Loaded, but not one of its functions was called.
    EXPECT_EQ(engine.Recorded(), QStringList{"load"} + Unloaded());
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(Binding, FileThatIsNoLibraryLeavesTheBindingInertWithoutAMessage) {
    // A text file where the library should be: loading fails quietly, unlike the case with no
    // Ghostscript at all below, which shows one message.
    engine.UseLibrary(engine.env().WriteFile(QStringLiteral("driver/libgs.so"), "not a library"));
    {
        CAPI api;
        EXPECT_FALSE(api.IsLoaded());
        EXPECT_EQ(api.pInstance, nullptr);
        EXPECT_FALSE(RunGhostscript(PngJob(), api));
    }
    EXPECT_FALSE(bGsInstanceActive.load());
    EXPECT_TRUE(prompter.records().isEmpty());
}

// bGsInstanceActive marks a live instance; a second binding made meanwhile stays inert, its
// destruction leaves the mark, and only resetting the first clears it, so one instance is created
// and only -first is passed.
TEST_F(Binding, SecondBindingWhileOneLivesIsInertAndLeavesTheMark) {
    engine.UseLibrary(FakeGhostscript());
    auto first = std::make_unique<CAPI>();
    ASSERT_TRUE(first->bReady);
    EXPECT_TRUE(bGsInstanceActive.load());
    {
        CAPI second;
        EXPECT_FALSE(second.IsLoaded());
        EXPECT_EQ(second.pInstance, nullptr);
        second.AddArg("-second");
        EXPECT_FALSE(second.InitWithArgs());
    }
    EXPECT_TRUE(bGsInstanceActive.load());
    first->AddArg("-first");
    EXPECT_TRUE(first->InitWithArgs());
    first.reset();
    EXPECT_FALSE(bGsInstanceActive.load());
    EXPECT_EQ(engine.RecordedCalls().count(QStringLiteral("gsapi_new_instance")), 1);
    EXPECT_EQ(engine.RecordedArguments(), (QStringList{"pixolve", "-first"}));
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(Binding, EmptyArgumentsAddNothingAndARunEmptiesTheList) {
    engine.UseLibrary(FakeGhostscript());
    CAPI api;
    // Empty byte and wide arguments are dropped while -a and -b are kept, and a run consumes the
    // list so the next run starts empty.
    api.AddArg(QByteArray());
    api.AddArgW(QString());
    EXPECT_TRUE(api.arrArgs.empty());
    api.AddArg("-a");
    api.AddArg("");
    api.AddArgW(QStringLiteral("-b"));
    api.AddArgW(QStringLiteral(""));
    EXPECT_EQ(api.arrArgs.size(), 2u);
    EXPECT_TRUE(api.InitWithArgs());
    EXPECT_TRUE(api.arrArgs.empty());
    EXPECT_EQ(engine.RecordedArguments(), (QStringList{"pixolve", "-a", "-b"}));
}

TEST_F(Binding, WithoutAnyGhostscriptTellsTheUserOnceAndTheRunFails) {
    // No tallow.ini, nothing registered and an empty share folder.
    {
        CAPI api;
        EXPECT_FALSE(api.IsLoaded());
        EXPECT_FALSE(RunGhostscript(PngJob(), api));
    }
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].text, QStringLiteral("LoadModule failed."));
    // Masking with MB_TYPEMASK compares only the button type, whatever icon bits are set.
    EXPECT_EQ(records[0].type & platform::MB_TYPEMASK, unsigned(platform::MB_OK));
    EXPECT_FALSE(records[0].title.isEmpty());
    EXPECT_FALSE(bGsInstanceActive.load());
    EXPECT_TRUE(engine.Recorded().isEmpty());
}

} // namespace
