// What one conversion needs, as one value: the command line and the window build jobs, the
// engine reads nothing else.
#pragma once

#include "core/CommandLine.h"
#include "settings/ConversionSettings.h"

#include <QByteArray>

// What happens to a file already at the destination.
enum class ExistingOutput {
    Ask,     // the user is asked whether to replace it (the window)
    Replace, // it is replaced by the complete new file (-r)
    Keep,    // it stays, and the file is not converted (the command line without -r)
};

struct ConversionJob {
    QByteArray source;      // the PDF, as the system names it
    QByteArray destination; // empty: derived from the settings when the output path is prepared
    // Where a derived destination goes below the settings' output folder, as a relative path in the
    // system's bytes ("2024/q1"); its missing folders are made when the file converts. Empty: the
    // output folder itself. Beside the original it plays no part.
    QByteArray subfolder;
    // Put after the source's base name in a derived destination (" (2)"), so that a file whose output
    // would have had the name of another's in the same batch keeps its own. Empty: none.
    QString numbering;
    // 1 JPEG ... 7 EPS; 0 takes the format from the destination's extension once it is settled.
    int formatCode = 0;
    int rangeFirst = 0; // page range, applied when both are above 0
    int rangeLast = 0;
    bool pageFiles = false; // every page goes to a file of its own
    ExistingOutput existing = ExistingOutput::Ask;
    // Settled by PrepareOutputPath: files already at the destination may be replaced.
    bool replaceExisting = false;
    // A copy taken when the conversion (or its batch) starts; the Options dialog may change the
    // program's record meanwhile.
    ConversionSettings settings;
    // The document's password, when one is known; it travels to the worker and is never written
    // anywhere.
    QByteArray password;
};

// The job of a command-line run: its source and destination as given, its page range when it is a
// valid one, one file per page when the option or the settings say so, -r for replacing, and the
// password in RASTELLE_PDF_PASSWORD when it is set.
ConversionJob CommandLineJob(const CommandLineOptions& options, const ConversionSettings& settings);

// The job of one file of the window's batch: the destination and the format come from the settings.
// A file added through a folder (addedThrough) keeps its place below it in the output folder when
// the settings keep the folder tree.
ConversionJob WindowJob(const QByteArray& source, const ConversionSettings& settings,
                        const QByteArray& addedThrough = QByteArray());
