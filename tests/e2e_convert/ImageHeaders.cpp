/*
 * Recognises files by their leading bytes and reads size and colour fields from their headers
 * without decoding pixel data. Each reader checks its own magic bytes and bounds, and returns
 * nothing or an empty list when they do not match. Describe tries the readers in a fixed order,
 * PNG, JPEG, BMP, TIFF, PCX, then PostScript, and uses the first that accepts the data to fill one
 * common Description. All numeric reads go through Bytes, which turns out-of-range reads into
 * zeros.
 */
#include "tests/e2e_convert/ImageHeaders.h"

#include <QSet>
#include <QStringList>

namespace imageheaders {

namespace {

// Bounds-checked reads of unsigned numbers in either byte order.
class Bytes {
public:
    // Holds a reference, so the QByteArray must outlive the Bytes object. Every reader here builds
    // one on its own argument, which lives for the whole call.
    explicit Bytes(const QByteArray& data, bool bigEndian = false) : m_data(data), m_big(bigEndian) {}

    // Offsets come from 32-bit file fields, so summing them in qint64 cannot wrap.
    bool Has(qint64 offset, qint64 count) const {
        return offset >= 0 && count >= 0 && offset + count <= m_data.size();
    }
    // A read past the end yields 0 rather than failing; callers that need real values check Has
    // first.
    quint32 U8(qint64 offset) const { return Has(offset, 1) ? quint8(m_data[offset]) : 0; }
    // Built from two U8 reads, so bytes missing at the end read as zeros. The bytes 01 02 give
    // 0x0102 big-endian and 0x0201 little-endian.
    quint32 U16(qint64 offset) const {
        const quint32 a = U8(offset), b = U8(offset + 1);
        return m_big ? (a << 8 | b) : (b << 8 | a);
    }
    // Composes two U16 reads the same way, so the big-endian bytes 00 00 01 00 read as 256.
    quint32 U32(qint64 offset) const {
        const quint32 a = U16(offset), b = U16(offset + 2);
        return m_big ? (a << 16 | b) : (b << 16 | a);
    }

private:
    const QByteArray& m_data;
    bool m_big;
};

// Upper-case hex without a prefix, so marker 0xC0 formats as C0 and matches the table's "SOF C0".
QString Hex(int value) {
    return QString::number(value, 16).toUpper();
}

} // namespace

// PNG is big-endian. After the 8-byte signature come the first chunk's length and type, and its
// data starts at 16: width, height, then bit depth at 24 and colour type at 25.
std::optional<PngHeader> ReadPng(const QByteArray& data) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    const Bytes bytes(data, true);
    // Has(8, 21) covers the chunk length, the type and 13 data bytes, up to offset 29; bytes 12 to
    // 15 must name IHDR.
    if (!data.startsWith(signature) || !bytes.Has(8, 8 + 13) || data.mid(12, 4) != "IHDR")
        return std::nullopt;
    PngHeader header;
    header.width = int(bytes.U32(16));
    header.height = int(bytes.U32(20));
    header.bitDepth = int(bytes.U8(24));
    header.colourType = int(bytes.U8(25));
    return header;
}

// Walks the marker segments after the start-of-image marker until it meets a start-of-frame. Each
// segment is FF, a marker byte, then a big-endian length that counts itself but not the two marker
// bytes.
std::optional<JpegHeader> ReadJpeg(const QByteArray& data) {
    const Bytes bytes(data, true);
    if (bytes.U16(0) != 0xFFD8)
        return std::nullopt;
    qint64 at = 2;
    while (bytes.Has(at, 4)) {
        if (bytes.U8(at) != 0xFF)
            return std::nullopt;
        const int marker = int(bytes.U8(at + 1));
        // Advancing by one keeps at on an FF, so the next pass reads the following byte as the
        // marker.
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        const qint64 length = bytes.U16(at + 2);
        // Only these three frame markers are recognised. In the frame, height is at +5, width at
        // +7 and the component count at +9.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (!bytes.Has(at + 4, 6))
                return std::nullopt;
            JpegHeader header;
            header.frameMarker = marker;
            header.height = int(bytes.U16(at + 5));
            header.width = int(bytes.U16(at + 7));
            header.components = int(bytes.U8(at + 9));
            return header;
        }
        // Reaching start-of-scan ends the search. A length below 2 cannot cover its own length
        // field and is rejected as well.
        if (marker == 0xDA || length < 2) // scan data before any frame header
            return std::nullopt;
        // Skips the two marker bytes plus the segment: a segment at 2 with length 16 moves at to
        // 20.
        at += 2 + length;
    }
    return std::nullopt;
}

// BMP is little-endian and needs the 14-byte file header plus a 40-byte info header. Width is at
// 18, height at 22, bits per pixel at 28 and compression at 30.
std::optional<BmpHeader> ReadBmp(const QByteArray& data) {
    const Bytes bytes(data);
    if (!data.startsWith("BM") || !bytes.Has(0, 14 + 40))
        return std::nullopt;
    BmpHeader header;
    header.fileSize = bytes.U32(2);
    header.width = qint32(bytes.U32(18));
    header.height = qAbs(qint32(bytes.U32(22)));
    header.bitsPerPixel = int(bytes.U16(28));
    header.compression = int(bytes.U32(30));
    return header;
}

// Each header's claimed size must be non-zero and fit in what remains, and the next BMP must start
// exactly where the previous one ends. Any mismatch empties the whole list.
QList<BmpHeader> ReadBmpSequence(const QByteArray& data) {
    QList<BmpHeader> headers;
    qint64 at = 0;
    while (at < data.size()) {
        const std::optional<BmpHeader> header = ReadBmp(data.mid(at));
        if (!header || header->fileSize <= 0 || at + header->fileSize > data.size())
            return {};
        headers.append(*header);
        // For four 50000-byte images this visits 0, 50000, 100000 and 150000, then stops at
        // 200000, the data size.
        at += header->fileSize;
    }
    return headers;
}

// The first two bytes give the byte order, and the 32-bit offset at 4 leads to the first
// directory. Each directory ends with the offset of the next, and 0 ends the chain.
QList<TiffPage> ReadTiff(const QByteArray& data) {
    bool bigEndian = false;
    if (data.startsWith(QByteArray("II*\0", 4)))
        bigEndian = false;
    else if (data.startsWith(QByteArray("MM\0*", 4)))
        bigEndian = true;
    else
        return {};
    const Bytes bytes(data, bigEndian);
    QList<TiffPage> pages;
    // Remembers visited directory offsets, so a chain that loops back ends instead of repeating.
    QSet<quint32> seen;
    quint32 ifd = bytes.U32(4);
    while (ifd != 0 && !seen.contains(ifd)) {
        seen.insert(ifd);
        const quint32 entries = bytes.U16(ifd);
        // A directory is a 16-bit count, 12 bytes per entry and a 4-byte next offset; with 10
        // entries that is 126 bytes, all of which must lie inside the data.
        if (!bytes.Has(ifd, 2 + qint64(entries) * 12 + 4))
            return {};
        TiffPage page;
        for (quint32 i = 0; i < entries; ++i) {
            const qint64 entry = ifd + 2 + qint64(i) * 12;
            const quint32 tag = bytes.U16(entry);
            const quint32 type = bytes.U16(entry + 2);
            const quint32 count = bytes.U32(entry + 4);
            // A SHORT value sits in the first two bytes of the field; several SHORTs that do not
            // fit are elsewhere, and the first of them is enough here (all samples are alike).
            qint64 valueAt = entry + 8;
            // Type 3 is SHORT, and up to two of them fit in the 4-byte field. More than two sit at
            // the offset the field holds. Every other type is read as a 32-bit value in place.
            if (type == 3 && count > 2)
                valueAt = bytes.U32(entry + 8);
            const int value = int(type == 3 ? bytes.U16(valueAt) : bytes.U32(valueAt));
            // Tags 256 and 257 are width and length, 258 bits per sample, 259 compression and 277
            // samples per pixel. Absent tags keep the TiffPage defaults.
            switch (tag) {
            case 256:
                page.width = value;
                break;
            case 257:
                page.height = value;
                break;
            case 258:
                page.bitsPerSample = value;
                break;
            case 259:
                page.compression = value;
                break;
            case 277:
                page.samplesPerPixel = value;
                break;
            default:
                break;
            }
        }
        pages.append(page);
        ifd = bytes.U32(ifd + 2 + qint64(entries) * 12);
    }
    return pages;
}

// Needs the full 128-byte header, 0x0A at byte 0 and encoding 1. The window xmin, ymin, xmax, ymax
// sits at 4, 6, 8 and 10, so a window of 0, 0, 247, 350 gives 248 x 351.
std::optional<PcxHeader> ReadPcx(const QByteArray& data) {
    const Bytes bytes(data);
    if (!bytes.Has(0, 128) || bytes.U8(0) != 0x0A || bytes.U8(2) != 1)
        return std::nullopt;
    PcxHeader header;
    header.version = int(bytes.U8(1));
    header.bitsPerPixel = int(bytes.U8(3));
    header.width = int(bytes.U16(8)) - int(bytes.U16(4)) + 1;
    header.height = int(bytes.U16(10)) - int(bytes.U16(6)) + 1;
    // The plane count is a byte at 65; the palette info is 16 bits at 68.
    header.planes = int(bytes.U8(65));
    header.paletteInfo = int(bytes.U16(68));
    return header;
}

// The first line gives the header text and the EPS flag. Every line is then scanned for %%Page:
// comments and for the first %%BoundingBox: with four integers.
std::optional<PostScriptHeader> ReadPostScript(const QByteArray& data) {
    if (!data.startsWith("%!PS"))
        return std::nullopt;
    PostScriptHeader header;
    const QList<QByteArray> lines = data.split('\n');
    header.firstLine = lines.first().trimmed();
    const QList<QByteArray> words = header.firstLine.split(' ');
    // EPS needs exactly two words, as in "%!PS-Adobe-3.0 EPSF-3.0"; a plain "%!PS-Adobe-3.0" is
    // one word and counts as PS.
    header.eps = words.size() == 2 && words[0].startsWith("%!PS-Adobe-") && words[1].startsWith("EPSF-");
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("%%Page:"))
            ++header.pageComments;
        if (!header.boundingBox && line.startsWith("%%BoundingBox:")) {
            // 14 is the length of "%%BoundingBox:". simplified collapses runs of spaces, so " 0  0
            // 595 842" splits into four numbers.
            const QList<QByteArray> numbers = line.mid(14).simplified().split(' ');
            bool ok = numbers.size() == 4;
            BoundingBox box;
            int* fields[] = {&box.llx, &box.lly, &box.urx, &box.ury};
            // Stops at the first value that is not an integer, leaving ok false so the box is not
            // taken.
            for (int i = 0; ok && i < 4; ++i)
                *fields[i] = numbers[i].toInt(&ok);
            if (ok) // "(atend)" is skipped: the trailer gives the box then
                header.boundingBox = box;
        }
    }
    return header;
}

// Each branch runs only if every earlier reader rejected the data. images starts at 1 for formats
// that hold a single image.
std::optional<Description> Describe(const QByteArray& data) {
    Description d;
    d.images = 1;
    if (const auto png = ReadPng(data)) {
        d.format = QStringLiteral("PNG");
        d.width = png->width;
        d.height = png->height;
        d.layout = QStringLiteral("depth %1, colour type %2").arg(png->bitDepth).arg(png->colourType);
    } else if (const auto jpeg = ReadJpeg(data)) {
        d.format = QStringLiteral("JPEG");
        d.width = jpeg->width;
        d.height = jpeg->height;
        d.layout = QStringLiteral("SOF %1, components %2").arg(Hex(jpeg->frameMarker)).arg(jpeg->components);
    } else if (data.startsWith("BM")) {
        const QList<BmpHeader> bmps = ReadBmpSequence(data);
        if (bmps.isEmpty())
            return std::nullopt;
        d.format = QStringLiteral("BMP");
        d.width = bmps.first().width;
        d.height = bmps.first().height;
        d.images = int(bmps.size());
        QStringList layouts;
        for (const BmpHeader& bmp : bmps) {
            QString layout =
                QStringLiteral("bpp %1, compression %2").arg(bmp.bitsPerPixel).arg(bmp.compression);
            // A size is added only when an image differs from the first, so images that are alike
            // give identical strings for removeDuplicates to merge.
            if (bmp.width != d.width || bmp.height != d.height)
                layout += QStringLiteral(", %1x%2").arg(bmp.width).arg(bmp.height);
            layouts << layout;
        }
        // The images of a row must be alike; a difference shows as more than one layout.
        layouts.removeDuplicates();
        d.layout = layouts.join(QStringLiteral(" | "));
    } else if (const QList<TiffPage> pages = ReadTiff(data); !pages.isEmpty()) {
        d.format = QStringLiteral("TIFF");
        d.width = pages.first().width;
        d.height = pages.first().height;
        d.images = int(pages.size());
        d.layout = QStringLiteral("bps %1, spp %2, compression %3")
                       .arg(pages.first().bitsPerSample)
                       .arg(pages.first().samplesPerPixel)
                       .arg(pages.first().compression);
    } else if (const auto pcx = ReadPcx(data)) {
        d.format = QStringLiteral("PCX");
        d.width = pcx->width;
        d.height = pcx->height;
        d.layout = QStringLiteral("bpp %1, planes %2, palette %3")
                       .arg(pcx->bitsPerPixel)
                       .arg(pcx->planes)
                       .arg(pcx->paletteInfo);
    } else if (const auto ps = ReadPostScript(data)) {
        // Without a numeric bounding box, width and height stay 0. images is the %%Page: count,
        // which is 0 when the file has no such comments.
        d.format = ps->eps ? QStringLiteral("EPS") : QStringLiteral("PS");
        if (ps->boundingBox) {
            d.width = ps->boundingBox->urx - ps->boundingBox->llx;
            d.height = ps->boundingBox->ury - ps->boundingBox->lly;
        }
        d.layout = QString::fromLatin1(ps->firstLine);
        d.images = ps->pageComments;
    } else {
        return std::nullopt;
    }
    return d;
}

} // namespace imageheaders
