/*
 * Reads and writes registry hives in REGEDIT4 text and holds them as RegHiveData: a list of keys
 * in file order, each with its values in order. ParseRegFile hands the text to RegFileReader,
 * which fills the hive key by key through EnsureKey; FormatRegFile writes the list back out. Text
 * values are stored as little-endian UTF-16 ending in a zero unit, as WideStringData builds them,
 * and TextOfWideData turns them back into text for writing. Key lookups use an index of
 * case-folded paths, which is rebuilt lazily whenever it stops matching the key list.
 */
#include "platform/RegFile.h"

#include <QStringList>

namespace platform {

namespace {

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasControlCharacter(const QString& text) {
    for (QChar c : text) {
        // Covers C0 controls and DEL, which cannot go into a quoted line (a newline would split
        // it). Value names containing them are rejected on reading, and REG_SZ text containing
        // them is written as hex.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

QByteArray Quote(const QString& text) {
    QByteArray out = "\"";
    // Escaping works on UTF-8 bytes, and only backslash and quote are escaped: a\b"c becomes
    // "a\\b\"c", which ReadQuoted turns back into the same text.
    for (char c : text.toUtf8()) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Reads a quoted text starting at line[*pos] == '"'; leaves *pos after the closing quote.
bool ReadQuoted(const QByteArray& line, int* pos, QString* text) {
    QByteArray raw;
    int i = *pos + 1;
    while (i < line.size()) {
        char c = line[i];
        if (c == '"') {
            *pos = i + 1;
            *text = QString::fromUtf8(raw);
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= line.size() || (line[i + 1] != '\\' && line[i + 1] != '"'))
                return false;
            c = line[++i];
        }
        raw += c;
        ++i;
    }
    // If the line ends with no closing quote, the read fails and leaves *pos and *text as they
    // were.
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseHexBytes(const QByteArray& list, QByteArray* bytes) {
    bytes->clear();
    const QByteArray trimmed = list.trimmed();
    // An empty list is a valid zero-byte value, as in "hex:" with nothing after it.
    if (trimmed.isEmpty())
        return true;
    for (const QByteArray& item : trimmed.split(',')) {
        const QByteArray t = item.trimmed();
        // Each item must be exactly two hex digits: "0a" is accepted, while "a", "0a0", or the
        // empty item after a trailing comma rejects the whole list.
        if (t.size() != 2 || HexDigit(t[0]) < 0 || HexDigit(t[1]) < 0)
            return false;
        *bytes += char(HexDigit(t[0]) * 16 + HexDigit(t[1]));
    }
    return true;
}

void AppendHex(QByteArray* out, const QByteArray& prefix, const QByteArray& bytes) {
    QByteArray line = prefix;
    for (int i = 0; i < bytes.size(); ++i) {
        // Each byte is written as two lowercase digits; for example, 10 gives "0a".
        QByteArray item = QByteArray::number(static_cast<unsigned char>(bytes[i]), 16).rightJustified(2, '0');
        if (i + 1 < bytes.size())
            item += ',';
        // The check runs before the item is added, so a line holds at most 77 characters and then
        // the backslash. The next line starts with two spaces, and JoinContinuedLines reads this
        // form.
        if (line.size() + item.size() > 77) {
            *out += line + "\\\n";
            line = "  ";
        }
        line += item;
    }
    *out += line + '\n';
}

bool Fail(QString* error, int lineNumber, const char* why) {
    if (error)
        *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(QString::fromLatin1(why));
    return false;
}

} // namespace

RegValue* RegKeyData::FindValue(const QString& name) {
    for (RegValue& v : values) {
        if (SameName(v.name, name))
            return &v;
    }
    return nullptr;
}

const RegValue* RegKeyData::FindValue(const QString& name) const {
    // The const overload reuses the non-const one, which only searches and returns a pointer.
    return const_cast<RegKeyData*>(this)->FindValue(name);
}

QString FoldedName(const QString& name) {
    QString folded;
    folded.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Folding works on whole code points: a valid surrogate pair is joined, folded as one
        // character, then split again. A lone surrogate is folded as it stands.
        char32_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i].unicode(), name[i + 1].unicode());
            ++i;
        }
        c = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(c)) {
            folded += QChar(QChar::highSurrogate(c));
            folded += QChar(QChar::lowSurrogate(c));
        } else {
            folded += QChar(char16_t(c));
        }
    }
    return folded;
}

void RegHiveData::RebuildIndex() const {
    // If two paths fold alike, insert keeps the later position; EnsureKey never adds such a pair.
    m_index.clear();
    m_index.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i)
        m_index.insert(FoldedName(keys[i].path), i);
}

int RegHiveData::FindKey(const QString& path) const {
    // A size mismatch catches keys that were appended or removed directly on the public list.
    if (m_index.size() != keys.size())
        RebuildIndex();
    const QString folded = FoldedName(path);
    int found = m_index.value(folded, -1);
    // A hit is checked against the key it points to. If the list changed without changing length,
    // the stale entry is caught here and the index is rebuilt once.
    if (found >= 0 && (found >= keys.size() || !SameName(keys[found].path, path))) {
        RebuildIndex();
        found = m_index.value(folded, -1);
    }
    return found;
}

int RegHiveData::EnsureKey(const QString& path) {
    int found = FindKey(path);
    if (found >= 0)
        return found;
    // Parents are made first, so a parent always comes before its children. On an empty hive,
    // "A\\B\\C" adds "A", then "A\\B", then "A\\B\\C".
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    if (cut > 0)
        EnsureKey(path.left(cut));
    keys.append(RegKeyData{path, {}});
    found = int(keys.size()) - 1;
    // The index is extended in place only when it already covers every earlier key; otherwise
    // FindKey rebuilds it later.
    if (m_index.size() == found)
        m_index.insert(FoldedName(path), found);
    return found;
}

void RegHiveData::RemoveKey(int index) {
    keys.removeAt(index);
    // Removing a key shifts every later position, so the index is emptied and rebuilt on the next
    // FindKey.
    m_index.clear();
}

void RegHiveData::Clear() {
    keys.clear();
    m_index.clear();
}

bool RegHiveData::operator==(const RegHiveData& other) const {
    // Unlike lookups, equality compares order and case: the same keys in another order, or "A"
    // against "a", are unequal.
    if (keys.size() != other.keys.size())
        return false;
    for (int i = 0; i < keys.size(); ++i) {
        const RegKeyData& a = keys[i];
        const RegKeyData& b = other.keys[i];
        if (a.path != b.path || a.values.size() != b.values.size())
            return false;
        for (int j = 0; j < a.values.size(); ++j) {
            if (a.values[j].name != b.values[j].name || a.values[j].type != b.values[j].type ||
                a.values[j].data != b.values[j].data)
                return false;
        }
    }
    return true;
}

QByteArray WideStringData(const QString& text) {
    QByteArray data;
    // Each UTF-16 unit becomes two bytes, low byte first, and copying stops at an embedded zero.
    // Example: "ab" gives 61 00 62 00 00 00.
    data.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0)
            break;
        data += char(u & 0xff);
        data += char(u >> 8);
    }
    data += '\0';
    data += '\0';
    return data;
}

QString TextOfWideData(const QByteArray& data) {
    QString text;
    // Byte pairs are read low byte first; reading stops at the first zero unit, and an odd
    // trailing byte is ignored.
    for (int i = 0; i + 1 < data.size(); i += 2) {
        const char16_t u =
            char16_t(static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8));
        if (u == 0)
            break;
        text += QChar(u);
    }
    return text;
}

bool NormaliseKeyPath(const QString& path, QString* normalised) {
    QStringList parts;
    // Empty parts are dropped, so "\\A\\\\B\\" becomes "A\\B". Too many components, or a component
    // over 255 UTF-16 units or containing a control character, fails and leaves *normalised unset.
    const QStringList components = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (components.size() > kMaxKeyDepth)
        return false;
    for (const QString& part : components) {
        if (part.size() > 255 || HasControlCharacter(part))
            return false;
        parts << part;
    }
    *normalised = parts.join(QLatin1Char('\\'));
    return true;
}

namespace {

// One reading of a REGEDIT4 text, line by line: the header, then key lines, each followed by the
// lines of its values. A step that finds the text is no hive file says why and at which line,
// and the reading stops there.
class RegFileReader {
public:
    RegFileReader(const QByteArray& text, const QString& rootName, RegHiveData* hive, QString* error)
        : m_lines(text.split('\n')), m_rootName(rootName), m_rootBytes(rootName.toUtf8().size()),
          m_hive(hive), m_error(error) {
        // A UTF-8 byte-order mark is removed, and only from the first line.
        if (!m_lines.isEmpty() && m_lines[0].startsWith("\xEF\xBB\xBF"))
            m_lines[0].remove(0, 3);
    }

    bool Read() {
        m_hive->Clear();
        bool header = false;
        for (m_n = 0; m_n < m_lines.size(); ++m_n) {
            // Trimming drops indentation and the carriage return of CRLF lines.
            const QByteArray line = m_lines[m_n].trimmed();
            if (line.isEmpty() || line.startsWith(';'))
                continue;
            // The first line that is neither blank nor a comment must be the header.
            if (!header) {
                if (!ReadHeader(line))
                    return false;
                header = true;
            } else if (line.startsWith('[')) {
                if (!ReadKeyLine(line))
                    return false;
            } else if (!ReadValueLine(line)) {
                return false;
            }
        }
        return true;
    }

private:
    // Fails at the line being read.
    bool FailHere(const char* why) const { return Fail(m_error, m_n + 1, why); }

    bool ReadHeader(const QByteArray& line) const {
        if (line != "REGEDIT4")
            return FailHere("the file does not start with REGEDIT4");
        return true;
    }

    // "[ROOT\path]": makes the key and its parents, and makes it the key the next values go to.
    bool ReadKeyLine(const QByteArray& line) {
        if (!line.endsWith(']') || line.size() < 2)
            return FailHere("unclosed key line");
        QString path;
        if (!KeyPathBelowRoot(QString::fromUtf8(line.mid(1, line.size() - 2)), &path))
            return FailHere("key outside this hive");
        QString normal;
        // Comparing lengths rejects any path that normalising would change. For example,
        // "[ROOT\\A\\\\B]" gives "A\\\\B", which normalises to the shorter "A\\B" and fails.
        if (!NormaliseKeyPath(path, &normal) || normal.size() != path.size())
            return FailHere("bad key name");
        // If a key line repeats, the reading returns to the same key.
        m_current = m_hive->EnsureKey(normal);
        return true;
    }

    // The path below the root of a key line's name; false when the name is not of this root.
    bool KeyPathBelowRoot(const QString& inner, QString* path) const {
        if (SameName(inner, m_rootName)) {
            path->clear();
            return true;
        }
        // This branch matches a name that starts with the root, ignoring case, and is followed by
        // a backslash; root "hkey_x" with "HKEY_X\\Soft" gives "Soft".
        if (inner.size() > m_rootBytes && SameName(inner.left(m_rootName.size()), m_rootName) &&
            inner[m_rootName.size()] == QLatin1Char('\\')) {
            *path = inner.mid(m_rootName.size() + 1);
            return true;
        }
        return false;
    }

    // "name"=data or @=data, stored in the current key.
    bool ReadValueLine(const QByteArray& line) {
        if (m_current < 0)
            return FailHere("value before the first key");
        RegValue value;
        int pos = 0;
        if (!ReadValueName(line, &pos, &value.name))
            return false;
        // Blanks are allowed between the name and '='.
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return FailHere("missing '='");
        if (!ReadValueData(line.mid(pos + 1).trimmed(), &value))
            return false;
        StoreValue(value);
        return true;
    }

    // The name before the '=': "@" for the default value or a quoted text; *pos is left after it.
    bool ReadValueName(const QByteArray& line, int* pos, QString* name) const {
        // '@' leaves the name empty, which is the default value. Read skips blank lines, so
        // line[0] exists here.
        if (line[0] == '@') {
            *pos = 1;
            return true;
        }
        if (line[0] != '"')
            return FailHere("unreadable line");
        if (!ReadQuoted(line, pos, name) || HasControlCharacter(*name))
            return FailHere("bad value name");
        return true;
    }

    bool ReadValueData(const QByteArray& data, RegValue* value) {
        if (data.startsWith('"'))
            return ReadTextData(data, value);
        if (data.startsWith("dword:"))
            return ReadDwordData(data.mid(6), value);
        if (data.startsWith("hex"))
            return ReadHexData(data, value);
        return FailHere("unknown value type");
    }

    // "text": the whole of the data is one quoted text.
    bool ReadTextData(const QByteArray& data, RegValue* value) const {
        int end = 0;
        QString text;
        // The closing quote must end the data, so "a"x is rejected.
        if (!ReadQuoted(data, &end, &text) || end != data.size())
            return FailHere("bad text value");
        value->type = REG_SZ;
        value->data = WideStringData(text);
        return true;
    }

    // dword:XXXXXXXX, one to eight hex digits.
    bool ReadDwordData(const QByteArray& digits, RegValue* value) const {
        // One to eight hex digits always fit in 32 bits. The number is stored as four bytes, low
        // byte first: dword:1234 gives 34 12 00 00.
        if (digits.isEmpty() || digits.size() > 8)
            return FailHere("bad dword value");
        std::uint32_t number = 0;
        for (char c : digits) {
            if (HexDigit(c) < 0)
                return FailHere("bad dword value");
            number = number * 16 + std::uint32_t(HexDigit(c));
        }
        value->type = REG_DWORD;
        for (int i = 0; i < 4; ++i)
            value->data += char((number >> (8 * i)) & 0xff);
        return true;
    }

    // hex:bytes or hex(type):bytes, the list of bytes possibly continued on the following lines.
    bool ReadHexData(const QByteArray& data, RegValue* value) {
        const int colon = data.indexOf(':');
        if (colon < 0)
            return FailHere("bad hex value");
        if (!ReadHexType(data.left(colon), &value->type))
            return false;
        QByteArray list;
        if (!JoinContinuedLines(data.mid(colon + 1).trimmed(), &list))
            return false;
        QByteArray bytes;
        if (!ParseHexBytes(list, &bytes))
            return FailHere("bad hex bytes");
        // String types given as hex hold UTF-8 bytes, as FormatRegFile writes them. They are cut
        // at the first zero and stored again as UTF-16.
        if (value->type == REG_SZ || value->type == REG_EXPAND_SZ) {
            const int nul = bytes.indexOf('\0');
            value->data = WideStringData(QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul)));
        } else {
            value->data = bytes;
        }
        return true;
    }

    // "hex" is binary; "hex(N)" is the type N, in at most eight hex digits.
    bool ReadHexType(const QByteArray& kind, std::uint32_t* type) const {
        if (kind == "hex") {
            *type = REG_BINARY;
            return true;
        }
        // The length check requires at least one digit between the parentheses, so "hex()" is
        // rejected; "hex(7)" gives type 7.
        if (kind.size() > 5 && kind.startsWith("hex(") && kind.endsWith(')')) {
            bool ok = false;
            const QByteArray number = kind.mid(4, kind.size() - 5);
            *type = number.toUInt(&ok, 16);
            if (!ok || number.size() > 8)
                return FailHere("bad hex type");
            return true;
        }
        return FailHere("bad hex value");
    }

    // A list ending in '\\' goes on in the next line, whatever that line holds; the lines taken
    // are not read again.
    bool JoinContinuedLines(QByteArray list, QByteArray* joined) {
        // Each trailing backslash is dropped and the next line's trimmed text is appended. For
        // example, "01,\\" followed by "  02" gives "01,02". Advancing m_n makes Read resume after
        // the lines taken.
        while (list.endsWith('\\')) {
            list.chop(1);
            if (++m_n >= m_lines.size())
                return Fail(m_error, m_n, "hex value runs past the end");
            list += m_lines[m_n].trimmed();
        }
        *joined = list;
        return true;
    }

    // A value named twice in a key keeps its first place and takes the later type and data.
    void StoreValue(const RegValue& value) {
        RegKeyData& key = m_hive->keys[m_current];
        // The per-key name index grows with the key list, since keys are added as reading goes on.
        if (m_valueIndex.size() < m_hive->keys.size())
            m_valueIndex.resize(m_hive->keys.size());
        QHash<QString, int>& names = m_valueIndex[m_current];
        const QString folded = FoldedName(value.name);
        // Names match by folded form, so "Name" followed by "NAME" updates one value and keeps the
        // first spelling.
        if (const auto existing = names.constFind(folded); existing != names.cend()) {
            key.values[*existing].type = value.type;
            key.values[*existing].data = value.data;
        } else {
            names.insert(folded, int(key.values.size()));
            key.values.append(value);
        }
    }

    QList<QByteArray> m_lines;
    const QString m_rootName;
    const qsizetype m_rootBytes; // the root name's length in UTF-8
    RegHiveData* m_hive;
    QString* m_error;
    int m_n = 0;        // the line being read, from 0
    int m_current = -1; // the key the values go to
    // Per key, its values by folded name.
    QList<QHash<QString, int>> m_valueIndex;
};

} // namespace

bool ParseRegFile(const QByteArray& text, const QString& rootName, RegHiveData* hive, QString* error) {
    return RegFileReader(text, rootName, hive, error).Read();
}

QByteArray FormatRegFile(const RegHiveData& hive, const QString& rootName) {
    QByteArray out = "REGEDIT4\n";
    const QByteArray root = rootName.toUtf8();
    for (const RegKeyData& key : hive.keys) {
        // Each key is preceded by a blank line; an empty path is written as the root name alone.
        out += "\n[" + root;
        if (!key.path.isEmpty())
            out += '\\' + key.path.toUtf8();
        out += "]\n";
        for (const RegValue& v : key.values) {
            // An empty name is written as @, which the reader maps back to an empty name.
            const QByteArray name = v.name.isEmpty() ? QByteArray("@") : Quote(v.name);
            if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) {
                const QString text = TextOfWideData(v.data);
                // REG_EXPAND_SZ, and REG_SZ containing control characters, are written as
                // hex(type) of the UTF-8 text plus a zero byte, so a newline survives. The reader
                // turns this back into UTF-16.
                if (v.type == REG_SZ && !HasControlCharacter(text))
                    out += name + '=' + Quote(text) + '\n';
                else
                    AppendHex(&out,
                              name + "=hex(" + QByteArray::number(v.type, 16) + "):", text.toUtf8() + '\0');
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                std::uint32_t number = 0;
                for (int i = 3; i >= 0; --i)
                    number = (number << 8) | static_cast<unsigned char>(v.data[i]);
                out += name + "=dword:" + QByteArray::number(number, 16).rightJustified(8, '0') + '\n';
            } else if (v.type == REG_BINARY) {
                AppendHex(&out, name + "=hex:", v.data);
            } else {
                // Every other type is written as raw bytes, with the type number in hex between
                // the parentheses.
                AppendHex(&out, name + "=hex(" + QByteArray::number(v.type, 16) + "):", v.data);
            }
        }
    }
    return out;
}

} // namespace platform
