#include "ConversionSettings.h"

#include "Folders.h"
#include "Registry.h"

#include <array>
#include <utility>

using platform::RegKey;

ConversionSettings g_settings;

namespace {

// The numbers, in the order they are read and written.
const std::array<std::pair<const char*, std::int32_t ConversionSettings::*>, 15> kNumbers = {{
    {"nFolder", &ConversionSettings::nFolder},
    {"nFileFormat", &ConversionSettings::nFileFormat},
    {"BMPnColors", &ConversionSettings::BMPnColors},
    {"BMPnResolution", &ConversionSettings::BMPnResolution},
    {"PNGnColors", &ConversionSettings::PNGnColors},
    {"PNGnResolution", &ConversionSettings::PNGnResolution},
    {"PCXnColors", &ConversionSettings::PCXnColors},
    {"PCXnResolution", &ConversionSettings::PCXnResolution},
    {"EPSnLanguageLevel", &ConversionSettings::EPSnLanguageLevel},
    {"JPGnColors", &ConversionSettings::JPGnColors},
    {"JPGnResolution", &ConversionSettings::JPGnResolution},
    {"JPGnQuanlity", &ConversionSettings::JPGnQuanlity},
    {"PSnLanguageLevel", &ConversionSettings::PSnLanguageLevel},
    {"TIFFnColors", &ConversionSettings::TIFFnColors},
    {"TIFFnResolution", &ConversionSettings::TIFFnResolution},
}};

// The flags, in the order they are read and written.
const std::array<std::pair<const char*, std::int32_t ConversionSettings::*>, 3> kFlags = {{
    {"nConvertArea", &ConversionSettings::nConvertArea},
    {"bExplorer", &ConversionSettings::bExplorer},
    {"bSeparate", &ConversionSettings::bSeparate},
}};

const QString kFolderValue = QStringLiteral("strFolder");
const QString kFirstRunMarker = QStringLiteral("bNotFirstRun");

platform::RegValue Text(const QString& name, const QString& text) {
    return {name, platform::REG_SZ, platform::WideStringData(text)};
}

platform::RegValue Flag(const QString& name, std::int32_t flag) {
    return Text(name, flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

// The whole record as registry values, in the order they are written.
QList<platform::RegValue> RecordValues(const ConversionSettings& s) {
    QList<platform::RegValue> values;
    for (const auto& [name, field] : kFlags)
        values.append(Flag(QString::fromLatin1(name), s.*field));
    values.append(Text(kFolderValue, s.strFolder));
    for (const auto& [name, field] : kNumbers) {
        const auto number = std::uint32_t(s.*field);
        const char bytes[4] = {char(number & 0xff), char((number >> 8) & 0xff), char((number >> 16) & 0xff),
                               char((number >> 24) & 0xff)};
        values.append({QString::fromLatin1(name), platform::REG_DWORD, QByteArray(bytes, 4)});
    }
    return values;
}

// A stored format number outside the formats' codes stands for an unusable format: -1, so that
// the format code (the number plus one) can neither overflow nor name a format.
std::int32_t BoundedFormat(std::int32_t format) {
    return format >= int(OutputFormat::Jpeg) && format <= int(OutputFormat::Eps) ? format : -1;
}

} // namespace

QString LinkSetting(const char* name, const QString& fallback) {
    RegKey key;
    if (key.Open(platform::Hive::CurrentUser, QStringLiteral("Software\\Quillworks\\zovodarevu\\Links")) ==
        platform::ERROR_SUCCESS) {
        if (const auto value = key.QueryString(QString::fromLatin1(name)); value && !value->isEmpty())
            return *value;
    }
    return fallback;
}

bool ReadFlagValue(const RegKey& key, const QString& name) {
    char buffer[400];
    std::uint32_t size = sizeof buffer;
    QString text;
    if (key.QueryValue(name, nullptr, buffer, &size) == platform::ERROR_SUCCESS)
        text = platform::TextOfWideData(QByteArray(buffer, qsizetype(size)));
    return text.trimmed() == QStringLiteral("TRUE");
}

long WriteFlagValue(RegKey& key, const QString& name, std::int32_t flag) {
    return key.SetString(name, flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void ApplyDefaultSettings() {
    ConversionSettings& s = g_settings;
    s.nConvertArea = 0;
    s.bExplorer = 0;
    s.bSeparate = 0;
    s.strFolder = platform::DocumentsFolder();
    if (!s.strFolder.endsWith(QLatin1Char('/')))
        s.strFolder += QLatin1Char('/');
    s.nFolder = 0;
    s.nFileFormat = int(OutputFormat::Jpeg);
    s.BMPnColors = 1;
    s.JPGnResolution = s.BMPnResolution = s.PNGnResolution = s.PCXnResolution = s.TIFFnResolution = 150;
    s.JPGnColors = s.PNGnColors = s.PCXnColors = s.TIFFnColors = 0;
    s.JPGnQuanlity = 75;
    s.PSnLanguageLevel = 2;
    s.EPSnLanguageLevel = 2;
}

void LoadSettings() {
    RegKey key;
    key.Open(platform::Hive::CurrentUser, SettingsKeyPath(), platform::KEY_ALL_ACCESS);
    if (!ReadFlagValue(key, kFirstRunMarker)) {
        // First run: the defaults and, last, the marker go in by one change of the hive (which
        // creates the key when needed), so that a start cut short never leaves the marker
        // without the values.
        key.Close();
        ApplyDefaultSettings();
        QList<platform::RegValue> values = RecordValues(g_settings);
        values.append(Flag(kFirstRunMarker, 1));
        RegKey::SetValues(platform::Hive::CurrentUser, SettingsKeyPath(), values);
        return;
    }
    for (const auto& [name, field] : kFlags)
        g_settings.*field = ReadFlagValue(key, QString::fromLatin1(name)) ? 1 : 0;
    // The folder is read whole, whatever its length.
    std::uint32_t size = 0;
    if (key.QueryValue(kFolderValue, nullptr, nullptr, &size) == platform::ERROR_SUCCESS) {
        QByteArray data(qsizetype(size), '\0');
        if (key.QueryValue(kFolderValue, nullptr, data.data(), &size) == platform::ERROR_SUCCESS)
            g_settings.strFolder = platform::TextOfWideData(data.left(qsizetype(size)));
    }
    // Each number is read as exactly four bytes straight into its field, whatever type was stored;
    // a value that is missing or longer leaves the field as it was.
    for (const auto& [name, field] : kNumbers) {
        std::uint32_t cb = sizeof(std::int32_t);
        key.QueryValue(QString::fromLatin1(name), nullptr, &(g_settings.*field), &cb);
    }
    g_settings.nFileFormat = BoundedFormat(g_settings.nFileFormat);
}

void SaveSettings() {
    // The whole record in one change of the hive; the key is created when needed.
    RegKey::SetValues(platform::Hive::CurrentUser, SettingsKeyPath(), RecordValues(g_settings));
}
