#include "settings/ConversionSettings.h"
#include "settings/SettingsTable.h"

#include "platform/Folders.h"
#include "platform/Registry.h"

#include <optional>

using platform::RegKey;

ConversionSettings g_settings;

namespace {

const QString kFirstRunMarker = QStringLiteral("bNotFirstRun");

platform::RegValue Text(const QString& name, const QString& text) {
    return {name, platform::REG_SZ, platform::WideStringData(text)};
}

platform::RegValue Flag(const QString& name, std::int32_t flag) {
    return Text(name, flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

platform::RegValue Number(const QString& name, std::int32_t value) {
    const auto number = std::uint32_t(value);
    const char bytes[4] = {char(number & 0xff), char((number >> 8) & 0xff), char((number >> 16) & 0xff),
                           char((number >> 24) & 0xff)};
    return {name, platform::REG_DWORD, QByteArray(bytes, 4)};
}

// The whole record as registry values, in the order of the table.
QList<platform::RegValue> RecordValues(const ConversionSettings& s, std::span<const SettingRow> table) {
    QList<platform::RegValue> values;
    for (const SettingRow& row : table) {
        const QString name = QString::fromLatin1(row.name);
        switch (row.kind) {
        case SettingKind::Flag:
            values.append(Flag(name, s.*row.number));
            break;
        case SettingKind::Number:
            values.append(Number(name, s.*row.number));
            break;
        case SettingKind::Text:
            values.append(Text(name, s.*row.text));
            break;
        }
    }
    return values;
}

// A flag as stored: nothing when the value is missing; a value that cannot be read reads FALSE.
std::optional<bool> StoredFlag(const RegKey& key, const QString& name) {
    char buffer[400];
    std::uint32_t size = sizeof buffer;
    QString text;
    const long status = key.QueryValue(name, nullptr, buffer, &size);
    if (status == platform::ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    if (status == platform::ERROR_SUCCESS)
        text = platform::TextOfWideData(QByteArray(buffer, qsizetype(size)));
    return text.trimmed() == QStringLiteral("TRUE");
}

// Reads one value into its field. False when the value is missing.
bool ReadStored(const RegKey& key, const SettingRow& row, ConversionSettings& s) {
    const QString name = QString::fromLatin1(row.name);
    switch (row.kind) {
    case SettingKind::Flag: {
        const std::optional<bool> flag = StoredFlag(key, name);
        s.*row.number = flag.value_or(false) ? 1 : 0;
        return flag.has_value();
    }
    case SettingKind::Number: {
        // Read as exactly four bytes straight into the field, whatever type was stored; a value
        // that is longer leaves the field as it was.
        std::uint32_t cb = sizeof(std::int32_t);
        return key.QueryValue(name, nullptr, &(s.*row.number), &cb) != platform::ERROR_FILE_NOT_FOUND;
    }
    case SettingKind::Text: {
        // Read whole, whatever its length.
        std::uint32_t size = 0;
        const long status = key.QueryValue(name, nullptr, nullptr, &size);
        if (status == platform::ERROR_SUCCESS) {
            QByteArray data(qsizetype(size), '\0');
            if (key.QueryValue(name, nullptr, data.data(), &size) == platform::ERROR_SUCCESS)
                s.*row.text = platform::TextOfWideData(data.left(qsizetype(size)));
        }
        return status != platform::ERROR_FILE_NOT_FOUND;
    }
    }
    return true;
}

void ApplyDefault(const SettingRow& row, ConversionSettings& s) {
    if (row.kind == SettingKind::Text)
        s.*row.text = row.defaultText();
    else
        s.*row.number = row.defaultNumber;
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
    return StoredFlag(key, name).value_or(false);
}

long WriteFlagValue(RegKey& key, const QString& name, std::int32_t flag) {
    return key.SetString(name, flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

QString DefaultOutputFolder() {
    QString folder = platform::DocumentsFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

ConversionSettings DefaultSettings(std::span<const SettingRow> table) {
    ConversionSettings s;
    for (const SettingRow& row : table)
        ApplyDefault(row, s);
    return s;
}

void ApplyDefaultSettings() {
    g_settings = DefaultSettings();
}

void LoadSettings() {
    LoadSettings(kSettingsTable);
}

void LoadSettings(std::span<const SettingRow> table) {
    RegKey key;
    key.Open(platform::Hive::CurrentUser, SettingsKeyPath(), platform::KEY_ALL_ACCESS);
    if (!ReadFlagValue(key, kFirstRunMarker)) {
        // First run: the defaults and, last, the marker go in by one change of the hive (which
        // creates the key when needed), so that a start cut short never leaves the marker
        // without the values.
        key.Close();
        g_settings = DefaultSettings(table);
        QList<platform::RegValue> values = RecordValues(g_settings, table);
        values.append(Flag(kFirstRunMarker, 1));
        RegKey::SetValues(platform::Hive::CurrentUser, SettingsKeyPath(), values);
        return;
    }
    for (const SettingRow& row : table) {
        if (!ReadStored(key, row, g_settings) && !row.firstRelease)
            ApplyDefault(row, g_settings);
        if (row.outsideLoadsAs && row.range && !row.range->Contains(g_settings.*row.number))
            g_settings.*row.number = *row.outsideLoadsAs;
    }
}

void SaveSettings() {
    // The whole record in one change of the hive; the key is created when needed.
    RegKey::SetValues(platform::Hive::CurrentUser, SettingsKeyPath(),
                      RecordValues(g_settings, kSettingsTable));
}
