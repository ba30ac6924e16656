#include "RegFile.h"

#include <QStringList>

namespace platform {

namespace {

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasControlCharacter(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

QByteArray Quote(const QString& text) {
    QByteArray out = "\"";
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
    if (trimmed.isEmpty())
        return true;
    for (const QByteArray& item : trimmed.split(',')) {
        const QByteArray t = item.trimmed();
        if (t.size() != 2 || HexDigit(t[0]) < 0 || HexDigit(t[1]) < 0)
            return false;
        *bytes += char(HexDigit(t[0]) * 16 + HexDigit(t[1]));
    }
    return true;
}

void AppendHex(QByteArray* out, const QByteArray& prefix, const QByteArray& bytes) {
    QByteArray line = prefix;
    for (int i = 0; i < bytes.size(); ++i) {
        QByteArray item = QByteArray::number(static_cast<unsigned char>(bytes[i]), 16).rightJustified(2, '0');
        if (i + 1 < bytes.size())
            item += ',';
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
    return const_cast<RegKeyData*>(this)->FindValue(name);
}

QString FoldedName(const QString& name) {
    QString folded;
    folded.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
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
    m_index.clear();
    m_index.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i)
        m_index.insert(FoldedName(keys[i].path), i);
}

int RegHiveData::FindKey(const QString& path) const {
    if (m_index.size() != keys.size())
        RebuildIndex();
    const QString folded = FoldedName(path);
    int found = m_index.value(folded, -1);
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
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    if (cut > 0)
        EnsureKey(path.left(cut));
    keys.append(RegKeyData{path, {}});
    found = int(keys.size()) - 1;
    if (m_index.size() == found)
        m_index.insert(FoldedName(path), found);
    return found;
}

void RegHiveData::RemoveKey(int index) {
    keys.removeAt(index);
    m_index.clear();
}

void RegHiveData::Clear() {
    keys.clear();
    m_index.clear();
}

bool RegHiveData::operator==(const RegHiveData& other) const {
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

bool ParseRegFile(const QByteArray& text, const QString& rootName, RegHiveData* hive, QString* error) {
    hive->Clear();
    // Per key, its values by folded name: a value named twice keeps its first place.
    QList<QHash<QString, int>> valueIndex;
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines[0].startsWith("\xEF\xBB\xBF"))
        lines[0].remove(0, 3);
    const QByteArray root = rootName.toUtf8();
    bool header = false;
    int current = -1;
    for (int n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (!header) {
            if (line != "REGEDIT4")
                return Fail(error, n + 1, "the file does not start with REGEDIT4");
            header = true;
            continue;
        }
        if (line.startsWith('[')) {
            if (!line.endsWith(']') || line.size() < 2)
                return Fail(error, n + 1, "unclosed key line");
            const QString inner = QString::fromUtf8(line.mid(1, line.size() - 2));
            QString path;
            if (SameName(inner, rootName))
                path.clear();
            else if (inner.size() > root.size() && SameName(inner.left(rootName.size()), rootName) &&
                     inner[rootName.size()] == QLatin1Char('\\'))
                path = inner.mid(rootName.size() + 1);
            else
                return Fail(error, n + 1, "key outside this hive");
            QString normal;
            if (!NormaliseKeyPath(path, &normal) || normal.size() != path.size())
                return Fail(error, n + 1, "bad key name");
            current = hive->EnsureKey(normal);
            continue;
        }
        if (current < 0)
            return Fail(error, n + 1, "value before the first key");
        RegValue value;
        int pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else if (line[0] == '"') {
            if (!ReadQuoted(line, &pos, &value.name))
                return Fail(error, n + 1, "bad value name");
            if (HasControlCharacter(value.name))
                return Fail(error, n + 1, "bad value name");
        } else {
            return Fail(error, n + 1, "unreadable line");
        }
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return Fail(error, n + 1, "missing '='");
        QByteArray data = line.mid(pos + 1).trimmed();
        if (data.startsWith('"')) {
            int end = 0;
            QString s;
            if (!ReadQuoted(data, &end, &s) || end != data.size())
                return Fail(error, n + 1, "bad text value");
            value.type = REG_SZ;
            value.data = WideStringData(s);
        } else if (data.startsWith("dword:")) {
            const QByteArray digits = data.mid(6);
            if (digits.isEmpty() || digits.size() > 8)
                return Fail(error, n + 1, "bad dword value");
            std::uint32_t number = 0;
            for (char c : digits) {
                if (HexDigit(c) < 0)
                    return Fail(error, n + 1, "bad dword value");
                number = number * 16 + std::uint32_t(HexDigit(c));
            }
            value.type = REG_DWORD;
            for (int i = 0; i < 4; ++i)
                value.data += char((number >> (8 * i)) & 0xff);
        } else if (data.startsWith("hex")) {
            int colon = data.indexOf(':');
            if (colon < 0)
                return Fail(error, n + 1, "bad hex value");
            const QByteArray kind = data.left(colon);
            if (kind == "hex") {
                value.type = REG_BINARY;
            } else if (kind.size() > 5 && kind.startsWith("hex(") && kind.endsWith(')')) {
                bool ok = false;
                const QByteArray number = kind.mid(4, kind.size() - 5);
                value.type = number.toUInt(&ok, 16);
                if (!ok || number.size() > 8)
                    return Fail(error, n + 1, "bad hex type");
            } else {
                return Fail(error, n + 1, "bad hex value");
            }
            QByteArray list = data.mid(colon + 1).trimmed();
            while (list.endsWith('\\')) {
                list.chop(1);
                if (++n >= lines.size())
                    return Fail(error, n, "hex value runs past the end");
                list += lines[n].trimmed();
            }
            QByteArray bytes;
            if (!ParseHexBytes(list, &bytes))
                return Fail(error, n + 1, "bad hex bytes");
            if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
                const int nul = bytes.indexOf('\0');
                value.data = WideStringData(QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul)));
            } else {
                value.data = bytes;
            }
        } else {
            return Fail(error, n + 1, "unknown value type");
        }
        RegKeyData& key = hive->keys[current];
        if (valueIndex.size() < hive->keys.size())
            valueIndex.resize(hive->keys.size());
        QHash<QString, int>& names = valueIndex[current];
        const QString folded = FoldedName(value.name);
        if (const auto existing = names.constFind(folded); existing != names.cend()) {
            key.values[*existing].type = value.type;
            key.values[*existing].data = value.data;
        } else {
            names.insert(folded, int(key.values.size()));
            key.values.append(value);
        }
    }
    return true;
}

QByteArray FormatRegFile(const RegHiveData& hive, const QString& rootName) {
    QByteArray out = "REGEDIT4\n";
    const QByteArray root = rootName.toUtf8();
    for (const RegKeyData& key : hive.keys) {
        out += "\n[" + root;
        if (!key.path.isEmpty())
            out += '\\' + key.path.toUtf8();
        out += "]\n";
        for (const RegValue& v : key.values) {
            const QByteArray name = v.name.isEmpty() ? QByteArray("@") : Quote(v.name);
            if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) {
                const QString text = TextOfWideData(v.data);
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
                AppendHex(&out, name + "=hex(" + QByteArray::number(v.type, 16) + "):", v.data);
            }
        }
    }
    return out;
}

} // namespace platform
