// Converting one PDF file: where the output goes, what happens to a file already there, the
// run itself and the result line.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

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

// Whether files already at the destination may be replaced: the user answered Yes, or the
// command line said -r. The old files stay untouched until complete new ones take their names.
class OutputReplacement {
public:
    void Allow() { m_allowed = true; }
    bool allowed() const { return m_allowed; }

private:
    bool m_allowed = false;
};

// Writes "pixolve: <text>" as one line on standard error, in one write.
void SayOnStandardError(const QString& text);

// True when every page goes to a file of its own (from the command line or the settings).
bool OnePagePerFileWanted();

// Settles the output path for input (an empty output is derived from the settings). False means
// the file is not converted; why then says so where nobody was asked. Files already there that
// may be replaced are marked in replacement.
bool PrepareOutputPath(QString& output, const QString& input, QObject* owner, OutputReplacement* replacement,
                       QString* why = nullptr);

// Converts input into output. Ghostscript runs in a worker process and writes into a private
// folder beside the destination; only complete files are renamed into place, each in one step.
// True when every page asked for was written; otherwise why holds the reason.
bool ConvertFile(const QString& output, const QString& input, int formatCode,
                 const OutputReplacement* replacement = nullptr, QString* why = nullptr);

// The existing page files of a per-page output name ("<base>_NNNN<ext>", four digits or more),
// by page number.
QStringList ExistingPageFiles(const QString& output);

// Why settings read from the registry cannot be used for formatCode, or an empty text.
QString UnusableSettings(int formatCode);

// The format code of the path's extension (".jpg" 1 ... ".eps" 7, any case), or -1.
int FormatFromExtension(const QString& path);

// "<input> was converted into <output> successfully" or "..., failed". The page pattern of a
// per-page output is shown as the first page's name; a name converted as one file is shown as it is.
QString ResultLine(const QString& input, const QString& output, bool converted,
                   bool pageFiles = OnePagePerFileWanted());
