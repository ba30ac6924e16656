// Turning the conversion settings into Ghostscript's argument vector for one file, and running it.
#pragma once

#include "settings/ConversionSettings.h"
#include "settings/SettingsTable.h"

#include <QString>
#include <QStringList>

class CAPI;

// Device names by colour index, and language levels by level index.
extern const char* const JpegDevices[2];
extern const char* const TiffDevices[8];
extern const char* const BmpDevices[7];
extern const char* const PngDevices[5];
extern const char* const PcxDevices[6];
extern const char* const LanguageLevels[4];
// PostScript and EPS are written by these devices of current Ghostscript.
extern const char* const kPsDevice;
extern const char* const kEpsDevice;

// The device options of a format, appended in order: the device (by the colour choice where the
// format has one), the JPEG quality, the resolution, the language level and, for a raster format
// with bSmooth set, the antialiasing of text and graphics. A choice outside its list takes the
// setting's default choice.
void AddFormatArgs(QStringList& args, OutputFormat format, const ConversionSettings& settings);

// Everything that shapes the vector.
struct GhostscriptJob {
    QString input;      // the PDF file
    QString output;     // the file to write; carries "_%04d" when pageFiles is set
    int formatCode = 0; // 1 JPEG ... 7 EPS
    QString libPath;    // the search path; empty for the system folder's lib and fonts
    int rangeFirst = 0; // page range, applied when both are above 0
    int rangeLast = 0;
    bool pageFiles = false;
    ConversionSettings settings = DefaultSettings(); // the format's resolution, colours ...
};

// The vector for a job, element 0 first. Empty when the job cannot run (an empty path or a
// format code outside 1 ... 7).
QStringList GhostscriptArguments(const GhostscriptJob& job);
// The output name as Ghostscript must be given it: every '%' doubled except in the page-number
// pattern of a per-page name, and never read as a switch, a device or a pipe.
QString GhostscriptOutputName(const QString& output, bool pageFiles);

// Builds the vector for job with the binding's search path, appends it and runs it once.
bool RunGhostscript(GhostscriptJob job, CAPI& api);
