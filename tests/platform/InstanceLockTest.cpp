// The single-instance rule: a lock file in the user's runtime folder, held with flock.
#include "platform/InstanceLock.h"

#include "tests/support/TestSupport.h"
#include "tests/support/UnitHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <functional>

using platform::InstanceLock;
using testing_support::IsolatedEnvironment;
using testing_support::ScopedEnv;

namespace {

// The lock file sits in the runtime folder, named after the lock with ".lock" added. A second
// object in the same process is refused with HeldByAnother and no error text, which keeps "already
// running" apart from a real failure.
TEST(InstanceLock, OnlyOneHolderAtATimeEvenInOneProcess) {
    IsolatedEnvironment env;
    const QString name = QStringLiteral("zovodarevu");
    EXPECT_EQ(InstanceLock::LockFilePath(name), env.runtimeDir() + QStringLiteral("/zovodarevu.lock"));

    InstanceLock first;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(QFileInfo(env.runtimeDir() + QStringLiteral("/zovodarevu.lock")).isFile());

    InstanceLock second;
    EXPECT_FALSE(second.Acquire(name));
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.failure(), InstanceLock::Failure::HeldByAnother);
    EXPECT_TRUE(second.errorText().isEmpty());

    // Another name is another lock.
    InstanceLock other;
    EXPECT_TRUE(other.Acquire(QStringLiteral("another-name")));

    // After the release, the waiting object can take the lock, and the first cannot take it back
    // while the second holds it.
    first.Release();
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(second.Acquire(name));
    EXPECT_FALSE(first.Acquire(name));
}

// Side-by-side holders share the lock; an exclusive holder and a shared one keep each other out.
TEST(InstanceLock, SharedHoldersCoexistAndExcludeAnExclusiveOne) {
    IsolatedEnvironment env;
    const QString name = QStringLiteral("zovodarevu");
    using Mode = InstanceLock::Mode;

    // Two shared holders succeed together. An Acquire without a mode is refused while any shared
    // holder remains, just as the explicit Exclusive one is.
    InstanceLock shared1, shared2;
    ASSERT_TRUE(shared1.Acquire(name, Mode::Shared));
    ASSERT_TRUE(shared2.Acquire(name, Mode::Shared));
    InstanceLock exclusive;
    EXPECT_FALSE(exclusive.Acquire(name));
    EXPECT_EQ(exclusive.failure(), InstanceLock::Failure::HeldByAnother);
    shared1.Release();
    EXPECT_FALSE(exclusive.Acquire(name, Mode::Exclusive)); // one shared holder is enough
    shared2.Release();
    ASSERT_TRUE(exclusive.Acquire(name));

    // The other way round: a shared request is refused under an exclusive holder, with
    // HeldByAnother and no text, and succeeds once the holder releases.
    InstanceLock shared;
    EXPECT_FALSE(shared.Acquire(name, Mode::Shared));
    EXPECT_FALSE(shared.held());
    EXPECT_EQ(shared.failure(), InstanceLock::Failure::HeldByAnother);
    EXPECT_TRUE(shared.errorText().isEmpty());
    exclusive.Release();
    EXPECT_TRUE(shared.Acquire(name, Mode::Shared));
}

// The lock is never released explicitly; the end of the holder's scope must be enough for the next
// Acquire.
TEST(InstanceLock, EndingTheHolderReleasesTheLock) {
    IsolatedEnvironment env;
    {
        InstanceLock scoped;
        ASSERT_TRUE(scoped.Acquire(QStringLiteral("zovodarevu")));
    }
    InstanceLock next;
    EXPECT_TRUE(next.Acquire(QStringLiteral("zovodarevu")));
}

// With the runtime variable unset, the lock file goes to the cache folder, and a second holder is
// still refused there.
TEST(InstanceLock, WithoutARuntimeFolderTheLockLivesInTheCacheFolder) {
    IsolatedEnvironment env;
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(QStringLiteral("zovodarevu")));
    EXPECT_TRUE(QFileInfo(env.cacheDir() + QStringLiteral("/zovodarevu.lock")).isFile());
    InstanceLock second;
    EXPECT_FALSE(second.Acquire(QStringLiteral("zovodarevu")));
}

// A lock file that cannot be made is told apart from a lock another copy holds, naming what
// failed and why. (Folders without write permission are tried as an unprivileged user by the
// end-to-end tests; these cases fail for root as well.)
TEST(InstanceLock, ALockFileThatCannotBeMadeSaysWhichFileAndWhy) {
    // prepare breaks the location before Acquire. error is the errno whose system text must appear
    // in errorText, and named gives the path the text must name.
    struct Case {
        const char* what;
        std::function<void(const IsolatedEnvironment&)> prepare;
        int error;
        QString (*named)(const IsolatedEnvironment&); // the file or folder the text names
    } const cases[] = {
        {"lock path is a folder",
         [](const IsolatedEnvironment& env) {
             QDir().mkpath(env.runtimeDir() + QStringLiteral("/zovodarevu.lock"));
         },
         EISDIR,
         [](const IsolatedEnvironment& env) {
             return env.runtimeDir() + QStringLiteral("/zovodarevu.lock");
         }},
        {"lock path is a dangling link",
         [](const IsolatedEnvironment& env) {
             // The link points at a path that does not exist. The expected ELOOP means the lock
             // file is not created at the link's target.
             QFile::link(env.root() + QStringLiteral("/elsewhere"),
                         env.runtimeDir() + QStringLiteral("/zovodarevu.lock"));
         },
         ELOOP,
         [](const IsolatedEnvironment& env) {
             return env.runtimeDir() + QStringLiteral("/zovodarevu.lock");
         }},
        {"cache folder below a plain file",
         [](const IsolatedEnvironment& env) {
             // Unsets the runtime folder and puts the cache folder below a plain file, so the
             // fallback location cannot be made. The text must name the plain file, not the cache
             // path.
             env.WriteFile(QStringLiteral("plain"), "not a folder");
             qunsetenv("XDG_RUNTIME_DIR");
             qputenv("XDG_CACHE_HOME", QFile::encodeName(env.root() + QStringLiteral("/plain/cache")));
         },
         ENOTDIR, [](const IsolatedEnvironment& env) { return env.root() + QStringLiteral("/plain"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh environment for each case. Both ScopedEnv objects record the variables before
        // prepare runs, so the changes made in the third case are undone when its pass ends.
        IsolatedEnvironment env;
        ScopedEnv runtime("XDG_RUNTIME_DIR", qgetenv("XDG_RUNTIME_DIR"));
        ScopedEnv cache("XDG_CACHE_HOME", qgetenv("XDG_CACHE_HOME"));
        c.prepare(env);
        InstanceLock lock;
        EXPECT_FALSE(lock.Acquire(QStringLiteral("zovodarevu")));
        EXPECT_FALSE(lock.held());
        // Unavailable, not HeldByAnother, so a broken location is not reported as another copy
        // running.
        EXPECT_EQ(lock.failure(), InstanceLock::Failure::Unavailable);
        EXPECT_TRUE(lock.errorText().contains(c.named(env))) << lock.errorText().toStdString();
        // The system's reason text is decoded with fromLocal8Bit, to match how errorText would
        // carry it.
        EXPECT_TRUE(lock.errorText().contains(QString::fromLocal8Bit(std::strerror(c.error))))
            << lock.errorText().toStdString();
    }
}

} // namespace
