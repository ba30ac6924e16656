// main for tests that show windows: Qt's offscreen platform, no display needed.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A test program started by mistake as a conversion's worker runs no tests: it ends at once.
    if (qEnvironmentVariableIsSet("RASTELLE_WORKER"))
        return 3;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
