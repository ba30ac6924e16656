// The conversion settings: one record for the whole process, stored per user in the registry.
#pragma once

#include <QString>
#include <cstdint>

namespace platform {
class RegKey;
}

// Output formats, as held in nFileFormat. The engine's format code is the value plus one.
enum class OutputFormat : std::int32_t { Jpeg = 0, Tiff = 1, Bmp = 2, Png = 3, Pcx = 4, Ps = 5, Eps = 6 };

// Every field carries the name of its registry value. Flags hold 0 or 1. How each is stored, its
// default and its range are listed in settings/SettingsTable.h.
// A stored window position that stands for none: the window opens centred.
inline constexpr std::int32_t kNoWindowPosition = -1000000;

struct ConversionSettings {
    std::int32_t nConvertArea = 0;
    std::int32_t nFolder = 0;
    std::int32_t nFileFormat = 0;
    QString strFolder;
    std::int32_t bExplorer = 0;
    std::int32_t bSeparate = 0;
    std::int32_t JPGnResolution = 0;
    std::int32_t JPGnColors = 0;
    std::int32_t JPGnQuanlity = 0;
    std::int32_t BMPnResolution = 0;
    std::int32_t BMPnColors = 0;
    std::int32_t PNGnResolution = 0;
    std::int32_t PNGnColors = 0;
    std::int32_t PCXnResolution = 0;
    std::int32_t PCXnColors = 0;
    std::int32_t TIFFnResolution = 0;
    std::int32_t TIFFnColors = 0;
    std::int32_t PSnLanguageLevel = 0;
    std::int32_t EPSnLanguageLevel = 0;
    std::int32_t nTimeLimitSeconds = 0; // a run longer than this is ended and fails; 0 for no limit
    std::int32_t nFilesAtOnce = 0;      // files a batch converts side by side; 0 or 1 for one at a time
    std::int32_t bSmooth = 0;           // raster output antialiases text and line art
    std::int32_t bKeepTree = 0;         // in the output folder, files keep their place below the folder added
    // The main window as it was left: its size (0: the size it opens with), its position (outside
    // kWindowPositionRange: centred) and whether it was maximised.
    std::int32_t nWindowWidth = 0;
    std::int32_t nWindowHeight = 0;
    std::int32_t nWindowX = kNoWindowPosition;
    std::int32_t nWindowY = kNoWindowPosition;
    std::int32_t bWindowMaximized = 0;

    bool operator==(const ConversionSettings&) const = default;
};

// The process-wide record. All zero until LoadSettings runs.
extern ConversionSettings g_settings;

// The key under HKEY_CURRENT_USER that holds the settings.
inline QString SettingsKeyPath() {
    return QStringLiteral("Software\\Quillworks\\zovodarevu\\Option");
}

// Addresses of the program that are settings without a place in the record: the text value name
// under HKCU\Software\Quillworks\zovodarevu\Links, or fallback when it is missing or empty.
QString LinkSetting(const char* name, const QString& fallback);

// Reads the record from the registry; on the first run (no "bNotFirstRun" of "TRUE") puts the
// defaults in and writes them and then the marker, all in one change of the hive. A stored
// nFileFormat that is no format code loads as -1. A value of the first release that is missing
// reads as it always has (a flag as FALSE, a number or the folder leaves its field as it was);
// one added later that is missing takes its default.
void LoadSettings();
// Writes the whole record to the registry, in one change of the hive.
void SaveSettings();
// Puts every default into the record; writes nothing.
void ApplyDefaultSettings();

// Flags are stored as the texts "TRUE" and "FALSE".
bool ReadFlagValue(const platform::RegKey& key, const QString& name);
long WriteFlagValue(platform::RegKey& key, const QString& name, std::int32_t flag);
