// Side-by-side timing of pixolve and the gs command with the same argument vector.
//
// For a one-page PDF converted into one JPEG at 150 dpi (what starting costs: at least 30 pairs), a
// one-page PDF into one PNG, and a 30-page PDF into one PNG per page, the benchmark runs
// `pixolve -i X -o Y` and `gs <the vector pixolve hands to Ghostscript>` alternately, several times
// each, and prints the median wall time of each, the median of the ratios within each pair, and the
// peak resident memory of each.
// The first case also prints "startup ratio X.XX" and "startup peak MiB pixolve X gs Y".
// Usage: convert_bench PIXOLVE [RUNS]
#include "bench/BenchSupport.h"
#include "engine/ArgumentBuilder.h"
#include "engine/GhostscriptLocator.h"
#include "settings/ConversionSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using bench::Median;
using bench::Run;
using bench::Sample;

// A PDF of the given number of pages, each with text and a drawing, made by Ghostscript.
QString MakePdf(const QDir& dir, int pages) {
    const QString ps = dir.filePath(QStringLiteral("doc%1.ps").arg(pages));
    const QString pdf = dir.filePath(QStringLiteral("doc%1.pdf").arg(pages));
    QFile file(ps);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("%!PS\n/Helvetica findfont 24 scalefont setfont\n");
    for (int p = 1; p <= pages; ++p) {
        file.write(
            QStringLiteral("72 760 moveto (Benchmark page %1) show\n"
                           "gsave 297 420 translate 0 1 35 { /i exch def i 36 div 1 1 sethsbcolor "
                           "0 0 moveto 0 0 200 i 10 mul i 1 add 10 mul arc closepath fill } for grestore\n"
                           "/Times-Roman findfont 10 scalefont setfont 0 1 30 { /y exch def 72 180 y 4 mul "
                           "sub moveto (The quick brown fox jumps over the lazy dog.) show } for\n"
                           "/Helvetica findfont 24 scalefont setfont showpage\n")
                .arg(p)
                .toUtf8());
    }
    file.close();
    const Sample made = Run({QStringLiteral("gs"), QStringLiteral("-q"), QStringLiteral("-dSAFER"),
                             QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                             QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + pdf, ps});
    return made.status == 0 ? pdf : QString();
}

struct Compared {
    bool ran = false;
    double ratio = 0;
    long oursRssKb = 0;
    long gsRssKb = 0;
};

// output's extension names the format; formatCode is its number (1 JPEG ... 7 EPS).
Compared Compare(const char* title, const QString& pixolve, const QString& pdf, const QString& output,
                 int formatCode, bool pageFiles, int runs) {
    const QString extension = output.mid(output.lastIndexOf(QLatin1Char('.')));
    QString libPath;
    QString dllPath;
    LocateGhostscript(libPath, dllPath);
    QStringList gs = GhostscriptArguments(GhostscriptJob{
        pdf, pageFiles ? QString(output).replace(extension, QStringLiteral("_%04d") + extension) : output,
        formatCode, libPath, 0, 0, pageFiles, g_settings});
    gs.prepend(QStringLiteral("gs"));
    QStringList ours = {pixolve, QStringLiteral("-r"), QStringLiteral("-i"),
                        pdf,     QStringLiteral("-o"), output};
    if (pageFiles)
        ours.insert(1, QStringLiteral("-s"));

    Run(ours); // first run: writes the default settings
    std::vector<double> oursTimes;
    std::vector<double> gsTimes;
    std::vector<double> ratios;
    long oursRss = 0;
    long gsRss = 0;
    // Every run starts with nothing left to write to the disk (flushed untimed before it): the output
    // gs leaves in the page cache would otherwise be written during pixolve's next run, which
    // waits for its own file to reach the disk before giving it its name.
    for (int i = 0; i < runs; ++i) {
        ::sync();
        const Sample a = Run(ours);
        ::sync();
        const Sample b = Run(gs);
        if (a.status != 0 || b.status != 0) {
            std::printf("%s: a run failed (pixolve %d, gs %d)\n", title, a.status, b.status);
            return {};
        }
        oursTimes.push_back(a.seconds);
        gsTimes.push_back(b.seconds);
        ratios.push_back(a.seconds / b.seconds);
        oursRss = std::max(oursRss, a.maxRssKb);
        gsRss = std::max(gsRss, b.maxRssKb);
    }
    // The ratio is taken within each pair, whose two runs meet the same state of the machine, and
    // the median of those is given: a machine that slows down or speeds up between pairs moves it
    // less than it moves the times.
    const double ratio = Median(ratios);
    std::printf("%-28s pixolve %7.3f s  gs %7.3f s  ratio %.3f   peak memory pixolve %6ld KiB  gs %6ld KiB\n",
                title, Median(oursTimes), Median(gsTimes), ratio, oursRss, gsRss);
    return {true, ratio, oursRss, gsRss};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: convert_bench PIXOLVE [RUNS]\n");
        return 2;
    }
    // pixolve leaves its renderer to end on its own after the run; its memory is part of the run's.
    bench::CollectLeftBehind();
    const QString pixolve = QFile::decodeName(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    QTemporaryDir work;
    const QDir dir(work.path());
    // Private settings, registry and log for the pixolve runs.
    qputenv("RASTELLE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    ApplyDefaultSettings(); // the vector gs gets is the one pixolve builds from the defaults

    const QString one = MakePdf(dir, 1);
    const QString thirty = MakePdf(dir, 30);
    if (one.isEmpty() || thirty.isEmpty()) {
        std::fprintf(stderr, "could not make the benchmark documents with gs\n");
        return 1;
    }
    const int startupRuns = std::max(runs, 30);
    std::printf("%d runs each (start-up case %d), alternating, JPEG at %d dpi, PNG at %d dpi\n", runs,
                startupRuns, g_settings.JPGnResolution, g_settings.PNGnResolution);
    const Compared startup = Compare("1 page, JPEG (start-up)", pixolve, one,
                                     dir.filePath(QStringLiteral("start.jpg")), 1, false, startupRuns);
    if (startup.ran) {
        std::printf("startup ratio %.2f\n", startup.ratio);
        std::printf("startup peak MiB pixolve %.1f gs %.1f\n", startup.oursRssKb / 1024.0,
                    startup.gsRssKb / 1024.0);
    }
    Compare("1 page, one file", pixolve, one, dir.filePath(QStringLiteral("one.png")), 4, false, runs);
    Compare("30 pages, a file per page", pixolve, thirty, dir.filePath(QStringLiteral("thirty.png")), 4, true,
            runs);
    return 0;
}
