// The one list of the conversion settings: how each is stored, its default and its range; and, for
// each output format, which settings shape its output. Loading, saving, the defaults, the Options
// dialog and the argument builder all read these tables.
#pragma once

#include "settings/ConversionSettings.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// How a setting is stored under SettingsKeyPath().
enum class SettingKind {
    Flag,   // the text "TRUE" or "FALSE"; the field holds 1 or 0
    Number, // a DWORD, read back as exactly four bytes
    Text,   // a text value
};

struct SettingRange {
    std::int32_t min = 0;
    std::int32_t max = 0;
    constexpr bool Contains(std::int32_t value) const { return value >= min && value <= max; }
};

struct SettingRow {
    const char* name; // the registry value name
    SettingKind kind;
    std::int32_t ConversionSettings::*number = nullptr; // the field of a flag or a number
    QString ConversionSettings::*text = nullptr;        // the field of a text
    std::int32_t defaultNumber = 0;                     // a flag's or a number's default
    QString (*defaultText)() = nullptr;                 // a text's default
    std::optional<SettingRange> range;                  // the values a number can take to be used
    // What a stored number outside its range loads as; none: the stored number as it is.
    std::optional<std::int32_t> outsideLoadsAs;
    // Values of the first release: one missing from a stored record reads as it always has (a flag
    // as FALSE, a number or text leaves its field as it was). A value added later that is missing
    // takes its default.
    bool firstRelease = true;
};

// The default output folder: the user's documents folder, ending in '/'.
QString DefaultOutputFolder();

inline constexpr SettingRange kResolutionRange{0, 10000};  // dots per inch
inline constexpr SettingRange kQualityRange{0, 100};       // JPEG quality, in percent
inline constexpr SettingRange kLanguageLevelRange{0, 3};   // "1", "1.5", "2", "3"
inline constexpr SettingRange kTimeLimitRange{0, 86400};   // seconds a run may take; 0 for no limit
inline constexpr SettingRange kFilesAtOnceRange{0, 64};    // 0 and 1 both mean one at a time
inline constexpr SettingRange kWindowSizeRange{0, 100000}; // pixels; 0 for the size it opens with
// Pixels from the top left of the desktop; the lowest value stands for none.
inline constexpr SettingRange kWindowPositionRange{kNoWindowPosition, 100000};

namespace settings_rows {

constexpr SettingRow Flag(const char* name, std::int32_t ConversionSettings::*field, std::int32_t value) {
    return {name, SettingKind::Flag, field, nullptr, value, nullptr, std::nullopt, std::nullopt, true};
}

constexpr SettingRow Number(const char* name, std::int32_t ConversionSettings::*field, std::int32_t value,
                            SettingRange range, std::optional<std::int32_t> outsideLoadsAs = std::nullopt) {
    return {name, SettingKind::Number, field, nullptr, value, nullptr, range, outsideLoadsAs, true};
}

constexpr SettingRow Text(const char* name, QString ConversionSettings::*field, QString (*value)()) {
    return {name, SettingKind::Text, nullptr, field, 0, value, std::nullopt, std::nullopt, true};
}

// A row of a value that a later release added.
constexpr SettingRow AddedLater(SettingRow row) {
    row.firstRelease = false;
    return row;
}

} // namespace settings_rows

// Every setting, in the order the values are read and written.
inline constexpr std::array kSettingsTable = [] {
    using namespace settings_rows;
    using S = ConversionSettings;
    return std::array{
        Flag("nConvertArea", &S::nConvertArea, 0),
        Flag("bExplorer", &S::bExplorer, 0),
        Flag("bSeparate", &S::bSeparate, 0),
        Text("strFolder", &S::strFolder, DefaultOutputFolder),
        Number("nFolder", &S::nFolder, 0, {0, 1}), // 0 beside the original, 1 strFolder
        // A stored number that is no format loads as -1, so that the format code (the number plus
        // one) can neither overflow nor name a format.
        Number("nFileFormat", &S::nFileFormat, int(OutputFormat::Jpeg),
               {int(OutputFormat::Jpeg), int(OutputFormat::Eps)}, -1),
        Number("BMPnColors", &S::BMPnColors, 1, {0, 6}),
        Number("BMPnResolution", &S::BMPnResolution, 150, kResolutionRange),
        Number("PNGnColors", &S::PNGnColors, 0, {0, 4}), // the dialog lists the first four
        Number("PNGnResolution", &S::PNGnResolution, 150, kResolutionRange),
        Number("PCXnColors", &S::PCXnColors, 0, {0, 5}),
        Number("PCXnResolution", &S::PCXnResolution, 150, kResolutionRange),
        Number("EPSnLanguageLevel", &S::EPSnLanguageLevel, 2, kLanguageLevelRange),
        Number("JPGnColors", &S::JPGnColors, 0, {0, 1}),
        Number("JPGnResolution", &S::JPGnResolution, 150, kResolutionRange),
        Number("JPGnQuanlity", &S::JPGnQuanlity, 75, kQualityRange),
        Number("PSnLanguageLevel", &S::PSnLanguageLevel, 2, kLanguageLevelRange),
        Number("TIFFnColors", &S::TIFFnColors, 0, {0, 7}),
        Number("TIFFnResolution", &S::TIFFnResolution, 150, kResolutionRange),
        AddedLater(Number("nTimeLimitSeconds", &S::nTimeLimitSeconds, 0, kTimeLimitRange)),
        AddedLater(Number("nFilesAtOnce", &S::nFilesAtOnce, 0, kFilesAtOnceRange)),
        AddedLater(Flag("bSmooth", &S::bSmooth, 0)),
        AddedLater(Flag("bKeepTree", &S::bKeepTree, 0)),
        AddedLater(Number("nWindowWidth", &S::nWindowWidth, 0, kWindowSizeRange, 0)),
        AddedLater(Number("nWindowHeight", &S::nWindowHeight, 0, kWindowSizeRange, 0)),
        AddedLater(
            Number("nWindowX", &S::nWindowX, kNoWindowPosition, kWindowPositionRange, kNoWindowPosition)),
        AddedLater(
            Number("nWindowY", &S::nWindowY, kNoWindowPosition, kWindowPositionRange, kNoWindowPosition)),
        AddedLater(Flag("bWindowMaximized", &S::bWindowMaximized, 0)),
    };
}();

static_assert(std::ranges::all_of(kSettingsTable,
                                  [](const SettingRow& row) {
                                      return !row.range || row.range->Contains(row.defaultNumber);
                                  }),
              "every default lies in its range");

// The row of a flag or number field; null for a field that has none.
constexpr const SettingRow* SettingOf(std::int32_t ConversionSettings::*field) {
    for (const SettingRow& row : kSettingsTable) {
        if (field && row.number == field)
            return &row;
    }
    return nullptr;
}

// The number of choices of a list setting (a colour choice or a language level).
constexpr std::size_t ChoiceCount(std::int32_t ConversionSettings::*field) {
    return std::size_t(SettingOf(field)->range->max) + 1;
}

// The settings that shape one output format's output; null where the format has none.
struct FormatSettings {
    OutputFormat format;
    std::int32_t ConversionSettings::*resolution;
    std::int32_t ConversionSettings::*colours;       // an index into the format's colour choices
    std::int32_t ConversionSettings::*quality;       // the JPEG quality
    std::int32_t ConversionSettings::*languageLevel; // an index into the PostScript language levels
};

// Every output format, in the order of OutputFormat.
inline constexpr std::array<FormatSettings, 7> kFormatSettings = [] {
    using S = ConversionSettings;
    return std::array<FormatSettings, 7>{{
        {OutputFormat::Jpeg, &S::JPGnResolution, &S::JPGnColors, &S::JPGnQuanlity, nullptr},
        {OutputFormat::Tiff, &S::TIFFnResolution, &S::TIFFnColors, nullptr, nullptr},
        {OutputFormat::Bmp, &S::BMPnResolution, &S::BMPnColors, nullptr, nullptr},
        {OutputFormat::Png, &S::PNGnResolution, &S::PNGnColors, nullptr, nullptr},
        {OutputFormat::Pcx, &S::PCXnResolution, &S::PCXnColors, nullptr, nullptr},
        {OutputFormat::Ps, nullptr, nullptr, nullptr, &S::PSnLanguageLevel},
        {OutputFormat::Eps, nullptr, nullptr, nullptr, &S::EPSnLanguageLevel},
    }};
}();

constexpr const FormatSettings& SettingsOfFormat(OutputFormat format) {
    return kFormatSettings[std::size_t(format)];
}

// The record with every default of the table.
ConversionSettings DefaultSettings(std::span<const SettingRow> table = kSettingsTable);
// LoadSettings with another table: the same rules, the first-run defaults and the marker included.
void LoadSettings(std::span<const SettingRow> table);
