// Timing of batches as the window runs them, without a window.
//
// Three cases, on PDFs made by Ghostscript with a drawing and text on every page, converted into
// PNG at 150 dpi beside their sources:
// - 20 files of 10 pages, one file at a time against two at once (median of each, alternating);
// - the same 20 files one at a time against 20 runs of the gs command with the argument vector the
//   worker hands to Ghostscript, one after the other (median of each, alternating);
// - one file of 200 pages, stopped once it is under way: the time from the stop request to the
//   batch's return (median).
// The last three lines are "speedup X.XX", "overhead X.XX" and "cancel X.XX s".
// Usage: batch_bench PIXOLVE [RUNS]
#include "bench/BenchSupport.h"
#include "core/ActivityLog.h"
#include "core/Paths.h"
#include "engine/ArgumentBuilder.h"
#include "engine/BatchRunner.h"
#include "engine/ConversionJob.h"
#include "engine/GhostscriptInstallations.h"
#include "engine/GhostscriptLocator.h"
#include "engine/RenderWorker.h"
#include "settings/ConversionSettings.h"
#include "settings/SettingsTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using bench::Median;

// Runs a command and waits for it, throwing away what it prints (the worker prints nothing
// either); true when it exited with 0.
bool RunCommand(const QStringList& command) {
    return bench::Run(command, true).status == 0;
}

// A PDF of the given number of pages in folder, made by Ghostscript from PostScript. The pages are
// 4 by 5 inches with a fan of coloured sectors and a few lines of text: tens of milliseconds each
// at 150 dpi, so that the drawing, not the start of each run, takes most of a batch.
QString MakePdf(const QDir& folder, const QString& name, int pages) {
    const QString ps = folder.filePath(name + QStringLiteral(".ps"));
    const QString pdf = folder.filePath(name + QStringLiteral(".pdf"));
    QFile file(ps);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("%!PS\n<< /PageSize [288 360] >> setpagedevice\n");
    for (int p = 1; p <= pages; ++p) {
        file.write(
            QStringLiteral("/Helvetica findfont 18 scalefont setfont 20 330 moveto (Page %1) show\n"
                           "gsave 144 200 translate 0 1 35 { /i exch def i 36 div 1 1 sethsbcolor "
                           "0 0 moveto 0 0 110 i 10 mul i 1 add 10 mul arc closepath fill } for "
                           "grestore\n"
                           "/Times-Roman findfont 8 scalefont setfont 0 1 6 { /y exch def 20 70 y 9 mul "
                           "sub moveto (The quick brown fox jumps over the lazy dog.) show } for\n"
                           "showpage\n")
                .arg(p)
                .toUtf8());
    }
    file.close();
    const bool made =
        RunCommand({QStringLiteral("gs"), QStringLiteral("-q"), QStringLiteral("-dSAFER"),
                    QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                    QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + pdf, ps});
    QFile::remove(ps);
    return made ? pdf : QString();
}

// The per-page output name of a PDF beside it: doc.pdf -> doc_%04d.png.
QString PageOutput(const QString& pdf) {
    return pdf.chopped(4) + QStringLiteral("_%04d.png");
}

// Removes the page files of earlier runs, so that every run converts anew and nobody is asked.
void RemoveOutputs(const QDir& folder) {
    for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files))
        QFile::remove(folder.filePath(name));
}

// The batch items of the PDFs, every page into a file of its own.
QList<BatchItem> Items(const QStringList& pdfs, const ConversionSettings& settings) {
    QList<BatchItem> items;
    for (const QString& pdf : pdfs) {
        BatchItem item;
        item.job = WindowJob(NativePath(pdf), settings);
        // The settings keep one file per page off, as the defaults have it, and a PNG holds one page:
        // such a job draws only the first page. A file per page draws them all.
        item.job.pageFiles = true;
        item.name = pdf;
        items << item;
    }
    return items;
}

struct BatchOutcome {
    double seconds = 0;     // from the start of Run to its return
    double stopSeconds = 0; // from the stop request to the return of Run, when one was made
    int converted = 0;      // files reported converted
    int cancelled = 0;      // files reported cancelled
};

// Runs a batch on a thread of its own, as the window does, so every batch starts its workers anew.
// With stopWhen given, the calling thread asks it every 10 ms and sets the stop flag once it says so.
BatchOutcome RunBatch(const QList<BatchItem>& items, CActivityLog& log, int filesAtOnce,
                      const std::function<bool(double elapsed)>& stopWhen = {}) {
    BatchRunner runner(items, nullptr, log, filesAtOnce);
    std::atomic<int> converted{0};
    std::atomic<int> cancelled{0};
    QObject::connect(&runner, &BatchRunner::fileConverted, [&](int) { ++converted; });
    QObject::connect(&runner, &BatchRunner::fileCancelled, [&](int) { ++cancelled; });
    QObject::connect(&runner, &BatchRunner::fileFailed, [](int index, const QString& reason) {
        std::printf("file %d failed: %s\n", index, qPrintable(reason));
    });
    std::atomic<bool> stop{false};
    std::atomic<bool> returned{false};
    Clock::time_point end;
    const Clock::time_point start = Clock::now();
    std::thread thread([&] {
        runner.Run(stop);
        end = Clock::now();
        returned = true;
    });
    Clock::time_point stopAt;
    if (stopWhen) {
        while (!returned && !stopWhen(SecondsSince(start)))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stopAt = Clock::now();
        stop = true;
    }
    thread.join();
    BatchOutcome outcome;
    outcome.seconds = std::chrono::duration<double>(end - start).count();
    if (stopWhen)
        outcome.stopSeconds = std::chrono::duration<double>(end - stopAt).count();
    outcome.converted = converted;
    outcome.cancelled = cancelled;
    return outcome;
}

// The number of entries in the private folders (".rastelle-*") of folder: the pages drawn so far.
int PagesInPrivateFolders(const QDir& folder) {
    int pages = 0;
    for (const QString& name :
         folder.entryList({QStringLiteral(".rastelle-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        pages += int(QDir(folder.filePath(name)).entryList(QDir::Files | QDir::Hidden).size());
    return pages;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: batch_bench PIXOLVE [RUNS]\n");
        return 2;
    }
    RenderWorker::SetExecutable(QFile::decodeName(argv[1]));
    const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 3;
    QTemporaryDir work;
    const QDir dir(work.path());
    // Private settings, registry and log for this process and its workers.
    qputenv("RASTELLE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    CActivityLog log;
    log.Open(dir.filePath(QStringLiteral("activity.log")));

    ConversionSettings settings = DefaultSettings();
    settings.nFileFormat = int(OutputFormat::Png);
    settings.PNGnResolution = 150;
    settings.nFolder = 0; // beside the sources

    // The Ghostscript the worker finds, and so the search path it gives it.
    RegisterGhostscriptInstallations();
    QString libPath;
    QString dllPath;
    if (!LocateGhostscript(libPath, dllPath)) {
        std::fprintf(stderr, "no Ghostscript found\n");
        return 1;
    }

    const QDir many(dir.filePath(QStringLiteral("many")));
    const QDir single(dir.filePath(QStringLiteral("single")));
    dir.mkpath(many.path());
    dir.mkpath(single.path());
    QStringList pdfs;
    for (int i = 1; i <= 20; ++i)
        pdfs << MakePdf(many, QStringLiteral("doc%1").arg(i, 2, 10, QLatin1Char('0')), 10);
    const QString longPdf = MakePdf(single, QStringLiteral("long"), 200);
    if (pdfs.contains(QString()) || longPdf.isEmpty()) {
        std::fprintf(stderr, "could not make the benchmark documents with gs\n");
        return 1;
    }
    const QList<BatchItem> items = Items(pdfs, settings);
    std::vector<QStringList> gsRuns;
    for (const QString& pdf : pdfs) {
        QStringList command = GhostscriptArguments(
            GhostscriptJob{pdf, PageOutput(pdf), int(OutputFormat::Png) + 1, libPath, 0, 0, true, settings});
        command.prepend(QStringLiteral("gs"));
        gsRuns.push_back(command);
    }
    std::printf("processor cores: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%d runs each, alternating; 20 PDFs of 10 pages, PNG at %d dpi, a file per page\n", runs,
                settings.PNGnResolution);

    // Each batch must convert every file: a failed one makes its time meaningless.
    auto timeBatch = [&](int filesAtOnce) {
        RemoveOutputs(many);
        const BatchOutcome outcome = RunBatch(items, log, filesAtOnce);
        if (outcome.converted != int(items.size())) {
            std::fprintf(stderr, "a batch converted %d of %d files\n", outcome.converted, int(items.size()));
            work.remove();
            std::exit(1);
        }
        return outcome.seconds;
    };
    auto timeGs = [&] {
        RemoveOutputs(many);
        const Clock::time_point start = Clock::now();
        for (const QStringList& command : gsRuns) {
            if (!RunCommand(command)) {
                std::fprintf(stderr, "gs failed on %s\n", qPrintable(command.last()));
                work.remove();
                std::exit(1);
            }
        }
        return SecondsSince(start);
    };

    std::vector<double> oneAtOnce, twoAtOnce;
    for (int i = 0; i < runs; ++i) {
        oneAtOnce.push_back(timeBatch(1));
        twoAtOnce.push_back(timeBatch(2));
        std::printf("side by side, run %d: 1 at once %.3f s, 2 at once %.3f s\n", i + 1, oneAtOnce.back(),
                    twoAtOnce.back());
        std::fflush(stdout);
    }

    std::vector<double> batch, gs;
    for (int i = 0; i < runs; ++i) {
        batch.push_back(timeBatch(1));
        gs.push_back(timeGs());
        std::printf("against gs, run %d: batch %.3f s, gs %.3f s\n", i + 1, batch.back(), gs.back());
        std::fflush(stdout);
    }

    // The stop request comes once a few pages are drawn, or after 5 s whatever the count.
    const QList<BatchItem> longItem = Items({longPdf}, settings);
    std::vector<double> cancel;
    for (int i = 0; i < runs; ++i) {
        RemoveOutputs(single);
        const BatchOutcome outcome = RunBatch(longItem, log, 1, [&](double elapsed) {
            return PagesInPrivateFolders(single) >= 5 || elapsed > 5.0;
        });
        if (outcome.cancelled != 1) {
            std::fprintf(stderr, "the long file was not cancelled\n");
            return 1;
        }
        cancel.push_back(outcome.stopSeconds);
        std::printf("cancel, run %d: stopped after %.3f s, returned %.3f s after the request\n", i + 1,
                    outcome.seconds - outcome.stopSeconds, outcome.stopSeconds);
        std::fflush(stdout);
    }

    std::printf("medians: 1 at once %.3f s, 2 at once %.3f s, batch %.3f s, gs %.3f s\n", Median(oneAtOnce),
                Median(twoAtOnce), Median(batch), Median(gs));
    std::printf("speedup %.2f\n", Median(oneAtOnce) / Median(twoAtOnce));
    std::printf("overhead %.2f\n", Median(batch) / Median(gs));
    std::printf("cancel %.2f s\n", Median(cancel));
    return 0;
}
