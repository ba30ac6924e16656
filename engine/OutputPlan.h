// Where the outputs of the window's batch go, settled before it starts: the place of a file below
// the folder it was added through, the files whose outputs would have the same name and the numbers
// that keep them apart, and an output folder that is missing.
#pragma once

#include "engine/BatchRunner.h"
#include "settings/ConversionSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The folder of source below folder, as a relative path in the system's bytes ("2024/q1"). Empty
// when folder is empty, or source lies in folder itself or not below it.
QByteArray FolderBelow(const QByteArray& source, const QByteArray& folder);

// Files of a batch whose outputs would have the same name (a per-page output meets every name of
// its pages), by their indexes in the batch: the earliest first, then the later ones in order.
// Files already done write nothing and meet nothing. The clashes come in the order of their
// earliest files.
using OutputClash = QList<int>;
QList<OutputClash> FindOutputClashes(const QList<BatchItem>& items);

// Numbers the later files of each clash (" (2)", " (3)" ...), each with the lowest number whose
// outputs meet no other output of the batch. A later file whose numbered name cannot be made keeps
// its name and is treated as by KeepClashesApart.
void NumberLaterFiles(QList<BatchItem>& items, const QList<OutputClash>& clashes);

// Leaves the later files of each clash their names: each asks before it replaces a file, whatever
// its job said. The runner never converts them beside the file they meet (BatchRunner::OutputKey).
void KeepClashesApart(QList<BatchItem>& items, const QList<OutputClash>& clashes);

// The question before a batch with clashes; at most mostLines lines list them.
QString OutputClashQuestion(const QList<BatchItem>& items, const QList<OutputClash>& clashes,
                            int mostLines = 10);

// The output folder the settings send every file into when it does not exist as a folder; empty
// when it does, or when the files go beside their originals.
QString MissingOutputFolder(const ConversionSettings& settings);
// Makes folder with every missing folder above it; otherwise why says what stopped it.
bool MakeFolder(const QString& folder, QString* why);

inline QString MissingFolderQuestionText() {
    return QStringLiteral(
        "The output folder \"%1\" does not exist. It may be on a drive that is not connected, or it "
        "was moved or deleted.\n\nDo you want to create it?\n\nYes: create the folder and convert the "
        "files.\nNo: open Options to choose another folder.\nCancel: convert nothing.");
}
inline QString FolderNotMadeText() {
    return QStringLiteral("The output folder \"%1\" could not be created (%2).\n\nNothing was converted.");
}
inline QString FolderStillMissingText() {
    return QStringLiteral("The output folder \"%1\" still does not exist.\n\nNothing was converted.");
}
