// Loading libraries at run time: the two ways of binding their calls.
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

using platform::SharedLibrary;

TEST(SharedLibrary, ACallNothingBindsFailsTheLoadOnlyWhenCallsAreBoundAtOnce) {
    const QString path = QStringLiteral(UNBOUND_CALL_PATH);
    SharedLibrary now;
    EXPECT_FALSE(now.Load(path));
    EXPECT_FALSE(now.IsLoaded());
    EXPECT_TRUE(now.ErrorText().contains(QStringLiteral("rastelle_function_nobody_defines")))
        << now.ErrorText().toStdString();

    SharedLibrary lazy;
    ASSERT_TRUE(lazy.Load(path, SharedLibrary::Binding::Lazy)) << lazy.ErrorText().toStdString();
    const auto answer = reinterpret_cast<int (*)()>(lazy.Symbol("AnswerSeven"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 7);

    // Loaded already: a second load binds nothing anew, so it succeeds however it binds.
    SharedLibrary again;
    EXPECT_TRUE(again.Load(path)) << again.ErrorText().toStdString();
    EXPECT_EQ(again.Symbol("AnswerSeven"), lazy.Symbol("AnswerSeven"));
}
