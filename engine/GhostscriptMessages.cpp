#include "engine/GhostscriptMessages.h"

#include <QList>

namespace {

// Messages that mean pages are missing or the file was not processed, with what to tell the
// user; the first that appears in the text wins. A file that was repaired and whose pages were all
// drawn prints none of these.
struct Sign {
    const char* text;
    const char* reason;
};
const Sign kFailureSigns[] = {
    {"This file requires a password", "This file requires a password"},
    {"Password did not work", "the password did not work"},
    {"Couldn't initialise file", "Ghostscript could not open the file as a PDF document"},
    {"Unable to open the initial device", "Ghostscript could not open the output file"},
    {"Unrecoverable error", "Ghostscript could not process the file"},
    {"ioerror", "an I/O error occurred while the file was written"},
    {"I/O error", "an I/O error occurred while the file was written"},
    {"VMerror", "Ghostscript ran out of memory"},
    {"Could not draw this page at all", "a page could not be drawn"},
    {"page will be missing in the output", "a page could not be drawn"},
    {"No pages will be processed", "no pages were processed"},
};

int NumberAfter(const QByteArray& line, qsizetype at, qsizetype* end = nullptr) {
    while (at < line.size() && line[at] == ' ')
        ++at;
    qsizetype stop = at;
    while (stop < line.size() && line[stop] >= '0' && line[stop] <= '9' && stop - at < 9)
        ++stop;
    if (end)
        *end = stop;
    return stop > at ? line.mid(at, stop - at).toInt() : 0;
}

} // namespace

GhostscriptReport ReadGhostscriptMessages(const QByteArray& text) {
    GhostscriptReport report;
    qsizetype firstSign = -1;
    for (const Sign& sign : kFailureSigns) {
        const qsizetype at = text.indexOf(sign.text);
        if (at >= 0 && (firstSign < 0 || at < firstSign)) {
            firstSign = at;
            report.failure = QString::fromLatin1(sign.reason);
        }
    }
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        static const QByteArray processing("Processing pages ");
        if (line.startsWith(processing)) {
            qsizetype end = 0;
            const int first = NumberAfter(line, processing.size(), &end);
            const qsizetype through = line.indexOf(" through ", end);
            if (through == end) {
                report.firstPage = first;
                report.lastPage = NumberAfter(line, through + 9);
            }
        } else if (line.startsWith("Page ")) {
            qsizetype end = 0;
            const int page = NumberAfter(line, 5, &end);
            if (page > 0 && end == line.size()) {
                ++report.pagesStarted;
                report.lastPageStarted = page;
            }
        }
    }
    // A range past the document's end: Ghostscript says how many pages there are.
    static const QByteArray pastTheEnd(
        "Requested FirstPage is greater than the number of pages in the file:");
    // (A document that could not be opened says so too, with 0 pages: its own reason stands.)
    if (const qsizetype at = text.indexOf(pastTheEnd);
        at >= 0 && !text.contains("Couldn't initialise file")) {
        const int pages = NumberAfter(text, at + pastTheEnd.size());
        if (pages > 0)
            report.failure = QStringLiteral("no pages in the range: the document has %1 pages").arg(pages);
    }
    report.notOpened = text.contains("Couldn't initialise file");
    report.needsPassword =
        text.contains("This file requires a password") || text.contains("Password did not work");
    if (report.failure.isEmpty() && report.pagesStarted == 0)
        report.failure = QStringLiteral("no pages were processed");
    return report;
}
