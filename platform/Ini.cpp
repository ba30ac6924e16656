/*
 * Looks up one key of an INI text in the way a profile-string lookup does. Blank lines and lines
 * starting with ';' are skipped. Section and key names are compared without case and with spaces
 * trimmed. Only the first matching section is searched. A found value loses one pair of matching
 * quotes. Otherwise the default is used without its trailing spaces and tabs. Either result is cut
 * to fit a buffer of size characters with room for a terminator.
 */
#include "platform/Ini.h"

#include <QFile>

namespace platform {

namespace {

// Only spaces and tabs are removed, and only from the right.
QString TrimmedRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.left(end);
}

// Keeps size - 1 characters, as a buffer would with its terminator: "abcdef" with size 5 gives
// "abcd" and copied 4; a size of zero or less gives an empty string.
QString Limited(const QString& text, int size, int* copied) {
    const QString result = size <= 0 ? QString() : text.left(size - 1);
    if (copied)
        *copied = int(result.size());
    return result;
}

// Quotes are removed only when the same kind opens and closes the value: "'x'" gives x, while
// "'x\"" stays as it is.
QString Unquoted(const QString& value) {
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString ProfileStringFromText(const QByteArray& text, const QString& section, const QString& key,
                              const QString& defaultValue, int size, int* copied) {
    QByteArray content = text;
    // A leading three-byte marker is removed, so it cannot become part of the first line.
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    const QString wantedSection = section.trimmed();
    const QString wantedKey = key.trimmed();
    bool inSection = false;
    bool sectionSeen = false;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (sectionSeen && inSection)
                break; // only the first matching section counts
            qsizetype close = line.indexOf(QLatin1Char(']'));
            // Without a closing ']' the rest of the line is the name.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = name.compare(wantedSection, Qt::CaseInsensitive) == 0;
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line without '=' is a key with an empty value.
        const QString name = (equals < 0 ? line : line.left(equals)).trimmed();
        if (name.compare(wantedKey, Qt::CaseInsensitive) != 0)
            continue;
        const QString value = equals < 0 ? QString() : line.mid(equals + 1).trimmed();
        return Limited(Unquoted(value), size, copied);
    }
    return Limited(TrimmedRight(defaultValue), size, copied);
}

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                int size, const QString& path, int* copied) {
    QFile file(path);
    QByteArray text;
    // A file that cannot be opened reads as empty text, so the default is returned.
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    return ProfileStringFromText(text, section, key, defaultValue, size, copied);
}

} // namespace platform
