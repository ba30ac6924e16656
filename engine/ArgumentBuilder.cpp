#include "engine/ArgumentBuilder.h"

#include "core/Paths.h"
#include "engine/GhostscriptApi.h"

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

// The list entry a choice setting names, or the one its default names where it lies outside.
template <std::size_t N>
const char* Pick(const char* const (&list)[N], const ConversionSettings& s,
                 std::int32_t ConversionSettings::*field) {
    const int index = s.*field;
    return list[index >= 0 && std::size_t(index) < N ? index : SettingOf(field)->defaultNumber];
}

// Every list holds one entry per choice the settings table allows.
using S = ConversionSettings;
static_assert(std::size(JpegDevices) == ChoiceCount(&S::JPGnColors));
static_assert(std::size(TiffDevices) == ChoiceCount(&S::TIFFnColors));
static_assert(std::size(BmpDevices) == ChoiceCount(&S::BMPnColors));
static_assert(std::size(PngDevices) == ChoiceCount(&S::PNGnColors));
static_assert(std::size(PcxDevices) == ChoiceCount(&S::PCXnColors));
static_assert(std::size(LanguageLevels) == ChoiceCount(&S::PSnLanguageLevel));
static_assert(std::size(LanguageLevels) == ChoiceCount(&S::EPSnLanguageLevel));

const char* Device(OutputFormat format, const ConversionSettings& s) {
    const FormatSettings& shape = SettingsOfFormat(format);
    switch (format) {
    case OutputFormat::Jpeg:
        return Pick(JpegDevices, s, shape.colours);
    case OutputFormat::Tiff:
        return Pick(TiffDevices, s, shape.colours);
    case OutputFormat::Bmp:
        return Pick(BmpDevices, s, shape.colours);
    case OutputFormat::Png:
        return Pick(PngDevices, s, shape.colours);
    case OutputFormat::Pcx:
        return Pick(PcxDevices, s, shape.colours);
    case OutputFormat::Ps:
        return kPsDevice;
    case OutputFormat::Eps:
        return kEpsDevice;
    }
    return "";
}

// The formats Ghostscript draws into pixels; PostScript and EPS keep the page's drawing.
bool Rasterised(OutputFormat format) {
    switch (format) {
    case OutputFormat::Jpeg:
    case OutputFormat::Tiff:
    case OutputFormat::Bmp:
    case OutputFormat::Png:
    case OutputFormat::Pcx:
        return true;
    case OutputFormat::Ps:
    case OutputFormat::Eps:
        return false;
    }
    return false;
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

void AddFormatArgs(QStringList& args, OutputFormat format, const ConversionSettings& settings) {
    const FormatSettings& shape = SettingsOfFormat(format);
    AddDevice(args, Device(format, settings));
    if (shape.quality)
        args << QStringLiteral("-dJPEGQ=%1").arg(settings.*shape.quality);
    if (shape.resolution)
        AddResolution(args, settings.*shape.resolution);
    if (shape.languageLevel)
        args << QStringLiteral("-dLanguageLevel=") +
                    QLatin1String(Pick(LanguageLevels, settings, shape.languageLevel));
    // Antialiasing is refused by the PostScript writers; a device with one bit per colourant
    // writes the same pixels with it as without.
    if (settings.bSmooth && Rasterised(format))
        args << QStringLiteral("-dTextAlphaBits=4") << QStringLiteral("-dGraphicsAlphaBits=4");
}

QString GhostscriptOutputName(const QString& output, bool pageFiles) {
    const QString path = PlainName(output);
    const qsizetype pattern = pageFiles ? path.lastIndexOf(kPagePattern) : -1;
    if (pattern < 0)
        return Escaped(path);
    return Escaped(path.left(pattern)) + kPagePattern + Escaped(path.mid(pattern + kPagePattern.size()));
}

QStringList GhostscriptArguments(const GhostscriptJob& job) {
    if (job.input.isEmpty() || job.output.isEmpty() || job.formatCode < 1 ||
        job.formatCode > int(std::size(kFormatSettings)))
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
    AddFormatArgs(args, OutputFormat(job.formatCode - 1), job.settings);
    args << QStringLiteral("-sOutputFile=") + GhostscriptOutputName(job.output, job.pageFiles);
    args << PlainName(job.input);
    return args;
}

bool RunGhostscript(GhostscriptJob job, CAPI& api) {
    job.libPath = api.strLibPath;
    const QStringList args = GhostscriptArguments(job);
    if (args.isEmpty())
        return false;
    for (const QString& arg : args)
        api.AddArgW(arg);
    return api.InitWithArgs();
}
