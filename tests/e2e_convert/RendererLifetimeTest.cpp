// pixolve renders in a process of its own, started as early as the run begins and not waited for
// at the end: whatever the run did, nothing it started outlives it.
#include "tests/e2e_convert/ConvertHarness.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace e2econvert;

namespace {

// The processes whose parent is this one.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == ::getpid())
            children.push_back(pid);
    }
    return children;
}

struct RunCase {
    const char* name;
    QStringList arguments; // SOURCE stands for the document, DEST for the destination
    int exitCode;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

const RunCase kRunCases[] = {
    {"Converted", {"-i", "SOURCE", "-o", "DEST"}, 0},
    {"NotAPdf", {"-i", "BROKEN", "-o", "DEST"}, 254},
    {"MissingSource", {"-i", "MISSING", "-o", "DEST"}, 255},
    {"Usage", {"-h"}, 253},
};

class Renderer : public ConvertTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(Renderer, EndsWithTheRun) {
    // Processes pixolve leaves behind become this process's children, where the test sees them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const QString source = Source(QStringLiteral("document.pdf"));
    const QString broken = Source(QStringLiteral("broken.pdf"));
    QStringList arguments;
    for (const QString& argument : GetParam().arguments)
        arguments << (argument == QLatin1String("SOURCE")    ? source
                      : argument == QLatin1String("BROKEN")  ? broken
                      : argument == QLatin1String("MISSING") ? Path(QStringLiteral("missing.pdf"))
                      : argument == QLatin1String("DEST")    ? Path(QStringLiteral("out.png"))
                                                             : argument);

    const RunResult run = Pixolve(QStringList{"-f", "1", "-l", "1"} + arguments);
    ASSERT_TRUE(run.finished) << run;
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run;

    for (const pid_t pid : Children()) {
        const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
        ASSERT_GE(handle, 0) << "pidfd_open: " << std::strerror(errno);
        pollfd ended{handle, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 30000), 1) << "process " << pid << " still runs 30 s after pixolve ended";
        ::close(handle);
        ::waitpid(pid, nullptr, WNOHANG);
    }
    EXPECT_TRUE(Children().empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, Renderer, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
