// Converting one PDF file: where the output goes, what happens to a file already there, the
// run itself and the result line.
#pragma once

#include <QObject>
#include <QString>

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

// An existing output file that is to be replaced. It is moved aside in its own folder until the
// conversion is over, then removed when the conversion succeeded and put back when it failed,
// so a failed conversion never costs the user the old file.
class OutputReplacement {
public:
    OutputReplacement() = default;
    ~OutputReplacement();
    OutputReplacement(const OutputReplacement&) = delete;
    OutputReplacement& operator=(const OutputReplacement&) = delete;

    // Moves path aside; false when it could not be moved.
    bool SetAside(const QString& path);
    // Ends the replacement: removes the old file after a success, restores it after a failure.
    void Finish(bool converted);
    QString asidePath() const { return m_aside; }

private:
    QString m_original;
    QString m_aside;
};

// True when every page goes to a file of its own (from the command line or the settings).
bool OnePagePerFileWanted();

// Settles the output path for input (an empty output is derived from the settings). False means
// the file is not converted. An existing file that the user agreed to replace is handed to
// replacement.
bool PrepareOutputPath(QString& output, const QString& input, QObject* owner, OutputReplacement* replacement);

// Converts input into output with a fresh Ghostscript binding. When replacement holds an old
// output file, it is finished according to the result.
bool ConvertFile(const QString& output, const QString& input, int formatCode,
                 OutputReplacement* replacement = nullptr);

// The format code of the path's extension (".jpg" 1 ... ".eps" 7, any case), or -1.
int FormatFromExtension(const QString& path);

// "<input> was converted into <output> successfully" or "..., failed", with the page pattern
// of the output shown as the first page's name.
QString ResultLine(const QString& input, const QString& output, bool converted);
