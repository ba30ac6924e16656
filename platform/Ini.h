// Ini files read by the rules of the Windows profile functions.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Looks a key up in ini text by the Windows rules: section and key names compare without regard
// to case, blanks around names and values are dropped, a value enclosed in one pair of matching
// quotes loses them, lines starting with ';' are comments, the first matching section and key
// win. When the key is missing the default is used, with its trailing blanks dropped. The result
// holds at most size - 1 characters (nothing when size is 0 or less); *copied receives its length.
QString ProfileStringFromText(const QByteArray& text, const QString& section, const QString& key,
                              const QString& defaultValue, int size, int* copied = nullptr);

// The same, reading the file at path (UTF-8). A missing or unreadable file gives the default.
QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                int size, const QString& path, int* copied = nullptr);

} // namespace platform
