/*
 * Reads compiled help files through chm_lib. Open opens the file and parses the #SYSTEM object
 * once into cached fields, which the accessors then return. Read resolves an object path and
 * copies its bytes in a loop. FindWindowType reads #WINDOWS and #STRINGS again on every call.
 * Close resets all state; Open and the destructor both call it. The helpers read little-endian
 * fields with bounds checks and return 0 or an empty string instead of reading past the data.
 */
#include "about/ChmFile.h"

#include <QFile>
#include <QtEndian>

#include <chm_lib.h>

namespace {

// Objects larger than this are not read: no topic or picture of a help file comes near it.
constexpr LONGUINT64 kLargestObject = 64 * 1024 * 1024;

// Codes of the records of the #SYSTEM object.
constexpr quint16 kSystemContentsFile = 0;
constexpr quint16 kSystemDefaultTopic = 2;
constexpr quint16 kSystemTitle = 3;
constexpr quint16 kSystemDefaultWindow = 5;

// Offsets in one entry of the #WINDOWS object (the help viewer's window-type record).
constexpr int kWindowName = 0x08;
constexpr int kWindowCaption = 0x14;
constexpr int kWindowPosition = 0x20;
constexpr int kWindowNavigationWidth = 0x4C;
constexpr int kWindowContents = 0x60;
constexpr int kWindowIndex = 0x64;
constexpr int kWindowFile = 0x68;
constexpr int kWindowHome = 0x6C;
// The last field read, the home file at 0x6C, ends at 0x6C + 4 = 0x70, so shorter entries are
// rejected.
constexpr int kWindowEntryMinimum = 0x70;

quint32 Dword(const QByteArray& data, qsizetype offset) {
    // Offsets that would read past the end give 0.
    if (offset < 0 || offset + 4 > data.size())
        return 0;
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

// Reinterprets the bits as signed, so 0xFFFFFFFF becomes -1 and screen positions can be negative.
qint32 Long(const QByteArray& data, qsizetype offset) {
    return static_cast<qint32>(Dword(data, offset));
}

// The text up to the first null, from the help file's 8-bit texts (UTF-8 in ours).
QString Text(const char* begin, qsizetype available) {
    if (available <= 0)
        return {};
    // qstrnlen stops at the first null or at available bytes, so a text without a terminator uses
    // every available byte.
    return QString::fromUtf8(begin, qstrnlen(begin, size_t(available)));
}

QString StringAt(const QByteArray& strings, quint32 offset) {
    // An offset at or past the end of #STRINGS gives an empty text.
    if (offset >= quint32(strings.size()))
        return {};
    return Text(strings.constData() + offset, strings.size() - qsizetype(offset));
}

} // namespace

CChmFile::~CChmFile() {
    Close();
}

bool CChmFile::Open(const QString& path) {
    // Clears the cached fields of any earlier file, so a failed open leaves the object closed and
    // empty.
    Close();
    if (path.isEmpty())
        return false;
    // encodeName gives the path in the local file-system encoding that chm_open expects.
    m_file = ::chm_open(QFile::encodeName(path).constData());
    if (!m_file)
        return false;
    m_path = path;
    // A missing #SYSTEM object reads as empty, so the cached fields stay empty.
    ReadSystemData();
    return true;
}

void CChmFile::Close() {
    if (m_file)
        ::chm_close(m_file);
    m_file = nullptr;
    m_path.clear();
    m_title.clear();
    m_defaultTopic.clear();
    m_contentsFile.clear();
    m_defaultWindow.clear();
}

std::optional<QByteArray> CChmFile::Read(const QString& objectPath) const {
    if (!m_file)
        return std::nullopt;
    chmUnitInfo info{};
    const QByteArray name = objectPath.toUtf8();
    // Empty names and names longer than CHM_MAX_PATHLEN are rejected before chm_lib sees them.
    if (name.isEmpty() || name.size() > CHM_MAX_PATHLEN ||
        ::chm_resolve_object(m_file, name.constData(), &info) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    // Caps the buffer allocated below.
    if (info.length > kLargestObject)
        return std::nullopt;
    QByteArray data(qsizetype(info.length), '\0');
    LONGUINT64 done = 0;
    // chm_retrieve_object can return fewer bytes than asked, so reading continues at offset done.
    // A zero or negative return gives nullopt, never partial data.
    while (done < info.length) {
        const LONGINT64 read =
            ::chm_retrieve_object(m_file, &info, reinterpret_cast<unsigned char*>(data.data()) + done, done,
                                  LONGINT64(info.length - done));
        if (read <= 0)
            return std::nullopt;
        done += LONGUINT64(read);
    }
    return data;
}

bool CChmFile::Contains(const QString& objectPath) const {
    if (!m_file)
        return false;
    chmUnitInfo info{};
    const QByteArray name = objectPath.toUtf8();
    return !name.isEmpty() && name.size() <= CHM_MAX_PATHLEN &&
           ::chm_resolve_object(m_file, name.constData(), &info) == CHM_RESOLVE_SUCCESS;
}

void CChmFile::ReadSystemData() {
    // A version number, then records of a 16-bit code, a 16-bit length and that many bytes.
    const QByteArray system = Read(QStringLiteral("/#SYSTEM")).value_or(QByteArray());
    // Skips the 4-byte version number.
    qsizetype at = 4;
    while (at + 4 <= system.size()) {
        const quint16 code = qFromLittleEndian<quint16>(system.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(system.constData() + at + 2);
        at += 4;
        // A record claiming more bytes than remain ends the parse; records read before it are
        // kept.
        if (at + length > system.size())
            break;
        // Text stops at the first null, so a trailing terminator is not part of the value. A zero
        // length gives an empty text.
        const QString text = Text(system.constData() + at, length);
        // Unknown codes are skipped. When a code repeats, the later record wins.
        switch (code) {
        case kSystemContentsFile:
            m_contentsFile = text;
            break;
        case kSystemDefaultTopic:
            m_defaultTopic = text;
            break;
        case kSystemTitle:
            m_title = text;
            break;
        case kSystemDefaultWindow:
            m_defaultWindow = text;
            break;
        default:
            break;
        }
        at += length;
    }
}

std::optional<CChmFile::WindowType> CChmFile::FindWindowType(const QString& name) const {
    // A count and an entry size, then the entries; their texts are offsets into #STRINGS.
    const QByteArray windows = Read(QStringLiteral("/#WINDOWS")).value_or(QByteArray());
    const QByteArray strings = Read(QStringLiteral("/#STRINGS")).value_or(QByteArray());
    // Without #WINDOWS both values read as 0, so the entry-size check below returns nullopt.
    const quint32 count = Dword(windows, 0);
    const quint32 entrySize = Dword(windows, 4);
    if (entrySize < quint32(kWindowEntryMinimum))
        return std::nullopt;
    for (quint32 i = 0; i < count; ++i) {
        // Entries follow the 8-byte header. With entrySize 0x70, entry 2 starts at 8 + 2 × 0x70 =
        // 0xE8.
        const qsizetype entry = 8 + qsizetype(i) * entrySize;
        // A truncated entry ends the search.
        if (entry + qsizetype(entrySize) > windows.size())
            break;
        WindowType type;
        type.name = StringAt(strings, Dword(windows, entry + kWindowName));
        // The first entry whose name matches wins.
        if (type.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        type.caption = StringAt(strings, Dword(windows, entry + kWindowCaption));
        type.contentsFile = StringAt(strings, Dword(windows, entry + kWindowContents));
        type.indexFile = StringAt(strings, Dword(windows, entry + kWindowIndex));
        type.defaultFile = StringAt(strings, Dword(windows, entry + kWindowFile));
        type.homeFile = StringAt(strings, Dword(windows, entry + kWindowHome));
        // The position is stored as left, top, right, bottom. For example 10, 20, 810, 620 becomes
        // QRect(10, 20, 800, 600); a zero or inverted size leaves position empty.
        const int left = Long(windows, entry + kWindowPosition);
        const int top = Long(windows, entry + kWindowPosition + 4);
        const int right = Long(windows, entry + kWindowPosition + 8);
        const int bottom = Long(windows, entry + kWindowPosition + 12);
        if (right > left && bottom > top)
            type.position = QRect(left, top, right - left, bottom - top);
        // Stored as given, including 0 or negative values; the help window uses it only when it is
        // positive.
        type.navigationWidth = Long(windows, entry + kWindowNavigationWidth);
        return type;
    }
    return std::nullopt;
}
