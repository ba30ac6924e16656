// main for tests that need no display.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A test program started by mistake as a conversion's worker runs no tests: it ends at once.
    if (qEnvironmentVariableIsSet("RASTELLE_WORKER"))
        return 3;
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
