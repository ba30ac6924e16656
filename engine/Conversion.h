// Converting one PDF file: where the output goes, what happens to a file already there, the
// run itself and the result line.
#pragma once

#include "engine/ConversionJob.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class CActivityLog;

// Output extensions by nFileFormat; the format code is the position plus one.
extern const char* const OutputExtensions[7];
// The pattern that per-page names carry in front of their extension, and what stands for it in messages.
inline QString PagePattern() {
    return QStringLiteral("_%04d");
}
inline QString FirstPageName() {
    return QStringLiteral("_0001");
}

inline QString FileInUseText() {
    return QStringLiteral("The file you are converting into is currently in use. Please try again later.");
}
inline QString FileInUseTitle() {
    return QStringLiteral("pixolve.exe");
}
inline QString ReplaceQuestionText() {
    return QStringLiteral("Do you want to replace the file: %1");
}

// Writes "pixolve: <text>" as one line on standard error, in one write.
void SayOnStandardError(const QString& text);

// The destination as PrepareOutputPath settles its name, without looking at the disk: the job's
// own, or one derived from its settings, its subfolder and its numbering; a per-page name carries
// PagePattern() in front of its extension. Empty when no name can be made.
QString DerivedOutputPath(const ConversionJob& job);

// Settles the job's destination (an empty one is derived from its settings) and what happens to
// files already there: the user is asked, or the job's choice holds. False means the file is not
// converted; why then says so where nobody was asked. Files that may be replaced are marked in the
// job.
bool PrepareOutputPath(ConversionJob& job, QObject* owner, QString* why = nullptr);

// Asked for the password of a document (its name as shown; again is set when the last one did not
// work); nothing means the file is skipped.
using PasswordSource = std::function<std::optional<QByteArray>(const QString& document, bool again)>;

// What steers a conversion while it runs, all optional.
struct RunControls {
    // Once set, the run in hand is ended (the reason is then CancelledText()).
    const std::atomic<bool>* stop = nullptr;
    // Held while questions are asked, so that files converting side by side ask one at a time.
    std::mutex* questions = nullptr;
    // The passwords of documents that need one.
    PasswordSource password;
    // As pages are done: how many of how many (when Ghostscript has said how many it will draw).
    std::function<void(int done, int total)> pages;
};

// Converts the job's source into its destination. Ghostscript runs in a worker process and writes
// into a private folder beside the destination; only complete files are renamed into place, each
// in one step. True when every page asked for was written; otherwise why holds the reason.
// A run is also ended when it takes longer than the settings' time limit.
bool ConvertFile(const ConversionJob& job, QString* why = nullptr, const RunControls& controls = {});

// How one file's conversion ended.
struct ConversionResult {
    enum Outcome {
        NotAttempted, // the destination was refused (in use, kept, or the user said No)
        Converted,
        Failed,
        Cancelled, // stop was set while the file converted: nothing of it was kept, nothing logged
    };
    Outcome outcome = NotAttempted;
    QString reason;         // for every outcome but Converted, when there is one
    QByteArray destination; // as settled
};

// One file, the same in both modes: prepares the destination, converts, and writes the result
// line into the log (nothing is logged when the destination was refused or the run cancelled). A
// document that needs a password and has none, or a wrong one, is converted again with the one the
// controls' source gives, at most twice.
ConversionResult ConvertOne(ConversionJob job, QObject* owner, CActivityLog& log,
                            const RunControls& controls = {});

// The reason of a run ended by a stop request.
inline QString CancelledText() {
    return QStringLiteral("cancelled");
}

// The existing page files of a per-page output name ("<base>_NNNN<ext>", four digits or more),
// by page number.
QStringList ExistingPageFiles(const QString& output);

// Why the settings cannot be used for formatCode, or an empty text.
QString UnusableSettings(int formatCode, const ConversionSettings& settings);

// The format code of the path's extension (".jpg" 1 ... ".eps" 7, any case), or -1.
int FormatFromExtension(const QString& path);

// "<input> was converted into <output> successfully" or "..., failed". The page pattern of a
// per-page output is shown as the first page's name; a name converted as one file is shown as it is.
QString ResultLine(const QString& input, const QString& output, bool converted, bool pageFiles);
