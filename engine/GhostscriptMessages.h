// What Ghostscript's messages say about a run. It returns 0 for many runs that wrote nothing
// or only part of the document, and says so only in what it prints.
#pragma once

#include <QByteArray>
#include <QString>

struct GhostscriptReport {
    // "Processing pages A through B.": the pages the run set out to draw (0 when not said).
    int firstPage = 0;
    int lastPage = 0;
    // How many "Page N" lines came, and the last N.
    int pagesStarted = 0;
    int lastPageStarted = 0;
    // Why the run must count as failed whatever it returned; empty when nothing says so.
    QString failure;
    // The document is encrypted and the run had no password, or not the right one.
    bool needsPassword = false;
    // The PDF reader could not open the document ("Couldn't initialise file").
    bool notOpened = false;

    int PagesExpected() const {
        return firstPage > 0 && lastPage >= firstPage ? lastPage - firstPage + 1 : 0;
    }
};

// Reads everything one run printed (standard output and standard error together).
GhostscriptReport ReadGhostscriptMessages(const QByteArray& text);
