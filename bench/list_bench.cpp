// Timing of the main window's file list with many files.
//
// Makes a folder tree of COUNT empty PDF files (100 files a folder, 10 folders under each top
// folder, with a few other files and a link to a folder that must all be skipped), opens the main
// window on Qt's offscreen platform and times, each on a line of its own: AddFolder over the tree,
// RefreshList, the first layout and paint of the window, a second RefreshList, and the removal of
// every other row; then prints the peak resident memory. Exits 1 when AddFolder did not list
// exactly COUNT files. Usage: list_bench [COUNT] [FOLDER]; the tree is made in a temporary folder
// unless FOLDER is given (files already there are reused).
#include "mainwnd/TBListGuiBaseDlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QTableView>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFilesPerFolder = 100;
constexpr int kSubfoldersPerFolder = 10;

// The main window with its initialisation reachable without the modal loop.
struct BenchDialog : CTBListGuiBaseDlg {
    using CTBListGuiBaseDlg::OnInitDialog;
    QTableView* view() const { return m_listCtrl; }
};

class Stopwatch {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

bool MakeFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    return ::mkdir(name.constData(), 0755) == 0 ||
           (::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode));
}

bool MakeEmptyFile(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

struct Tree {
    int folders = 0;
    int otherFiles = 0;
};

// count files named document-NNNNNN.pdf in root/folder-TTT/sub-SS/, plus files that are not PDF
// and a link to a folder, none of which may be listed. False when something could not be made.
bool MakeTree(const QString& root, int count, Tree& tree) {
    if (!QDir().mkpath(root))
        return false;
    int made = 0;
    for (int top = 0; made < count; ++top) {
        const QString topFolder = QStringLiteral("%1/folder-%2").arg(root).arg(top, 3, 10, QLatin1Char('0'));
        if (!MakeFolder(topFolder) || !MakeEmptyFile(topFolder + QStringLiteral("/index.html")))
            return false;
        ++tree.folders;
        ++tree.otherFiles;
        for (int sub = 0; sub < kSubfoldersPerFolder && made < count; ++sub) {
            const QString folder =
                QStringLiteral("%1/sub-%2").arg(topFolder).arg(sub, 2, 10, QLatin1Char('0'));
            if (!MakeFolder(folder) || !MakeEmptyFile(folder + QStringLiteral("/notes.txt")) ||
                !MakeEmptyFile(folder + QStringLiteral("/document.pdf.bak")))
                return false;
            ++tree.folders;
            tree.otherFiles += 2;
            for (int i = 0; i < kFilesPerFolder && made < count; ++i, ++made) {
                const QString file =
                    QStringLiteral("%1/document-%2.pdf").arg(folder).arg(made, 6, 10, QLatin1Char('0'));
                if (!MakeEmptyFile(file))
                    return false;
            }
        }
    }
    // A link back to the first top folder: following it would list its files twice.
    const QByteArray link = QFile::encodeName(root + QStringLiteral("/link-to-folder"));
    ::unlink(link.constData());
    if (::symlink("folder-000", link.constData()) != 0)
        return false;
    return true;
}

void Report(const char* what, double seconds) {
    std::printf("%-22s %9.3f s\n", what, seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (count < 2) {
        std::fprintf(stderr, "usage: list_bench [COUNT] [FOLDER]  (COUNT at least 2, default 100000)\n");
        return 2;
    }
    // Settings, registry, logs and the runtime folder go to a private folder, before Qt starts.
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "could not make a temporary folder\n");
        return 1;
    }
    const QDir workDir(work.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("RASTELLE_REGISTRY_DIR", QFile::encodeName(workDir.filePath(QStringLiteral("registry"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(workDir.filePath(QStringLiteral("cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.path()));
    QApplication application(argc, argv);

    const QString root =
        argc > 2 ? QDir(QFile::decodeName(argv[2])).absolutePath() : workDir.filePath(QStringLiteral("tree"));
    Tree tree;
    Stopwatch making;
    if (!MakeTree(root, count, tree)) {
        std::fprintf(stderr, "could not make the folder tree in %s\n", qPrintable(root));
        return 1;
    }
    std::printf("%d PDF files in %d folders, %d other files, under %s (made in %.3f s)\n", count,
                tree.folders, tree.otherFiles, qPrintable(root), making.Seconds());

    BenchDialog dialog;
    dialog.OnInitDialog();
    dialog.show();
    QApplication::processEvents();
    dialog.grab(); // the empty window is laid out and painted once before the timings

    {
        Stopwatch watch;
        dialog.AddFolder(root, true);
        Report("AddFolder", watch.Seconds());
    }
    if (dialog.m_fileList.size() != std::size_t(count)) {
        std::fprintf(stderr, "error: %zu files listed, %d expected\n", dialog.m_fileList.size(), count);
        return 1;
    }
    {
        Stopwatch watch;
        dialog.RefreshList();
        Report("RefreshList", watch.Seconds());
    }
    {
        Stopwatch watch;
        QApplication::processEvents();
        const QPixmap picture = dialog.grab();
        Report("layout and paint", watch.Seconds());
        if (picture.isNull()) {
            std::fprintf(stderr, "error: the window could not be painted\n");
            return 1;
        }
    }
    {
        Stopwatch watch;
        dialog.RefreshList();
        Report("RefreshList again", watch.Seconds());
    }
    {
        QTableView* view = dialog.view();
        QAbstractItemModel* model = view->model();
        const int rows = model->rowCount();
        const int lastColumn = model->columnCount() - 1;
        Stopwatch watch;
        QItemSelection half;
        for (int row = 0; row < rows; row += 2)
            half.select(model->index(row, 0), model->index(row, lastColumn));
        // Each range already spans a whole row: with the Rows flag Qt would merge the ranges one
        // by one against all the earlier ones, a cost of the benchmark rather than of the window.
        view->selectionModel()->select(half, QItemSelectionModel::ClearAndSelect);
        const double selecting = watch.Seconds();
        Report("select every other row", selecting);
        Stopwatch removing;
        dialog.OnRemoveFiles();
        Report("OnRemoveFiles", removing.Seconds());
        Report("remove half in all", watch.Seconds());
        const std::size_t expected = std::size_t(rows - (rows + 1) / 2);
        if (dialog.m_fileList.size() != expected || std::size_t(model->rowCount()) != expected) {
            std::fprintf(stderr, "error: %zu files (%d rows) left, %zu expected\n", dialog.m_fileList.size(),
                         model->rowCount(), expected);
            return 1;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-22s %9.1f MiB (%ld KiB)\n", "peak memory", double(usage.ru_maxrss) / 1024.0,
                usage.ru_maxrss);
    return 0;
}
