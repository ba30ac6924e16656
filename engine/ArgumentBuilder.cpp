#include "ArgumentBuilder.h"

#include "ConversionSettings.h"
#include "GhostscriptApi.h"
#include "Paths.h"

#include <iterator>

const char* const JpegDevices[2] = {"jpeg", "jpeggray"};
const char* const TiffDevices[8] = {"tiff24nc", "tiff12nc", "tiffcrle", "tiffg3",
                                    "tiffg32d", "tiffg4",   "tifflzw",  "tiffpack"};
const char* const BmpDevices[7] = {"bmp32b", "bmp16m", "bmp256", "bmp16", "bmpsep8", "bmpsep1", "bmpgray"};
// Position 3, "2 colors (Black/White)", is written by the one-bit PNG device.
const char* const PngDevices[5] = {"png16m", "png256", "png16", "pngmono", "pnggray"};
const char* const PcxDevices[6] = {"pcxcmyk", "pcx24b", "pcx256", "pcx16", "pcxmono", "pcxgray"};
const char* const LanguageLevels[4] = {"1", "1.5", "2", "3"};
const char* const kPsDevice = "ps2write";
const char* const kEpsDevice = "eps2write";

namespace {

const QString kPagePattern = QStringLiteral("_%04d");

// An index from the settings, or the format's default where it lies outside the table.
template <std::size_t N> const char* Pick(const char* const (&table)[N], int index, int fallback) {
    return table[index >= 0 && std::size_t(index) < N ? index : fallback];
}

void AddDevice(QStringList& args, const char* device) {
    args << QStringLiteral("-sDEVICE=") + QLatin1String(device);
}

void AddResolution(QStringList& args, int dpi) {
    args << QStringLiteral("-r%1x%1").arg(dpi);
}

QString Escaped(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// A name as an operand: one that Ghostscript would read as a switch, an argument file, a device
// or a pipe is made to name the file in the current folder.
QString PlainName(const QString& path) {
    static const QString special = QStringLiteral("-@%|");
    if (!path.isEmpty() && special.contains(path.front()))
        return QStringLiteral("./") + path;
    return path;
}

} // namespace

void AddJpegArgs(QStringList& args) {
    AddDevice(args, Pick(JpegDevices, g_settings.JPGnColors, 0));
    args << QStringLiteral("-dJPEGQ=%1").arg(g_settings.JPGnQuanlity);
    AddResolution(args, g_settings.JPGnResolution);
}

void AddTiffArgs(QStringList& args) {
    AddDevice(args, Pick(TiffDevices, g_settings.TIFFnColors, 0));
    AddResolution(args, g_settings.TIFFnResolution);
}

void AddBmpArgs(QStringList& args) {
    AddDevice(args, Pick(BmpDevices, g_settings.BMPnColors, 1));
    AddResolution(args, g_settings.BMPnResolution);
}

void AddPngArgs(QStringList& args) {
    AddDevice(args, Pick(PngDevices, g_settings.PNGnColors, 0));
    AddResolution(args, g_settings.PNGnResolution);
}

void AddPcxArgs(QStringList& args) {
    AddDevice(args, Pick(PcxDevices, g_settings.PCXnColors, 0));
    AddResolution(args, g_settings.PCXnResolution);
}

void AddPsArgs(QStringList& args) {
    AddDevice(args, kPsDevice);
    args << QStringLiteral("-dLanguageLevel=") +
                QLatin1String(Pick(LanguageLevels, g_settings.PSnLanguageLevel, 2));
}

void AddEpsArgs(QStringList& args) {
    AddDevice(args, kEpsDevice);
    args << QStringLiteral("-dLanguageLevel=") +
                QLatin1String(Pick(LanguageLevels, g_settings.EPSnLanguageLevel, 2));
}

QString GhostscriptOutputName(const QString& output, bool pageFiles) {
    const QString path = PlainName(output);
    const qsizetype pattern = pageFiles ? path.lastIndexOf(kPagePattern) : -1;
    if (pattern < 0)
        return Escaped(path);
    return Escaped(path.left(pattern)) + kPagePattern + Escaped(path.mid(pattern + kPagePattern.size()));
}

QStringList GhostscriptArguments(const GhostscriptJob& job) {
    using AddArgs = void (*)(QStringList&);
    static const AddArgs formats[] = {AddJpegArgs, AddTiffArgs, AddBmpArgs, AddPngArgs,
                                      AddPcxArgs,  AddPsArgs,   AddEpsArgs};
    if (job.input.isEmpty() || job.output.isEmpty() || job.formatCode < 1 ||
        job.formatCode > int(std::size(formats)))
        return {};
    QStringList args;
    if (job.libPath.isEmpty()) {
        const QString system = GetSystemFolder();
        args << QStringLiteral("-I%1/lib:%1/fonts").arg(system);
    } else {
        args << QStringLiteral("-I") + job.libPath;
    }
    // No -q: the page lines Ghostscript prints tell how many pages it drew.
    args << QStringLiteral("-dNOPAUSE") << QStringLiteral("-dSAFER")
         << QStringLiteral("-dAutoRotatePages=/All") << QStringLiteral("-dBATCH");
    if (job.rangeFirst > 0 && job.rangeLast > 0)
        args << QStringLiteral("-dFirstPage=%1").arg(job.rangeFirst)
             << QStringLiteral("-dLastPage=%1").arg(job.rangeLast);
    formats[job.formatCode - 1](args);
    args << QStringLiteral("-sOutputFile=") + GhostscriptOutputName(job.output, job.pageFiles);
    args << PlainName(job.input);
    return args;
}

bool RunGhostscript(const QString& input, CAPI& api, const QString& output, int formatCode) {
    const QStringList args = GhostscriptArguments(GhostscriptJob{
        input, output, formatCode, api.strLibPath, api.nRangeFirst, api.nRangeLast, api.bPageFiles});
    if (args.isEmpty())
        return false;
    for (const QString& arg : args)
        api.AddArgW(arg);
    return api.InitWithArgs();
}
