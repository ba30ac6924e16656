// Whether a file Ghostscript wrote is complete for its format. A run that ended early (a full
// disk, a limit on file size, a killed renderer) leaves files cut short that Ghostscript may
// still have reported as written.
#pragma once

#include <QByteArray>

// The format codes of the engine: 1 JPEG, 2 TIFF, 3 BMP, 4 PNG, 5 PCX, 6 PS, 7 EPS.
// Returns an empty text when the file of format formatCode held in data is complete, otherwise
// what is wrong with it.
QByteArray CheckOutputComplete(int formatCode, const QByteArray& data);

// The same for an open file (read from its start, not moved).
QByteArray CheckOutputFileComplete(int formatCode, int fd);
