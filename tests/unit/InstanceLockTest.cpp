// The single-instance rule: a lock file in the user's runtime folder, held with flock.
#include "InstanceLock.h"

#include "TestSupport.h"
#include "UnitHelpers.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using platform::InstanceLock;
using testing_support::IsolatedEnvironment;
using testing_support::ScopedEnv;

namespace {

// One process can hold a lock only once per name: a second object asking for the same name fails
// and holds nothing. After first releases, second takes the name, so first's own retry then fails
// because second now holds it.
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

    // Another name is another lock.
    InstanceLock other;
    // Each name has its own lock file, so holding "zovodarevu" does not block this one.
    EXPECT_TRUE(other.Acquire(QStringLiteral("another-name")));

    first.Release();
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(second.Acquire(name));
    EXPECT_FALSE(first.Acquire(name));
}

// Destroying a holder frees its lock; no explicit Release is needed before the next object takes
// the same name.
TEST(InstanceLock, EndingTheHolderReleasesTheLock) {
    IsolatedEnvironment env;
    {
        InstanceLock scoped;
        ASSERT_TRUE(scoped.Acquire(QStringLiteral("zovodarevu")));
    }
    InstanceLock next;
    EXPECT_TRUE(next.Acquire(QStringLiteral("zovodarevu")));
}

TEST(InstanceLock, WithoutARuntimeFolderTheLockLivesInTheCacheFolder) {
    IsolatedEnvironment env;
    // XDG_RUNTIME_DIR is unset here. The lock file then goes to the cache folder, and it still
    // shuts out a second holder.
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(QStringLiteral("zovodarevu")));
    EXPECT_TRUE(QFileInfo(env.cacheDir() + QStringLiteral("/zovodarevu.lock")).isFile());
    InstanceLock second;
    EXPECT_FALSE(second.Acquire(QStringLiteral("zovodarevu")));
}

} // namespace
