/*
 * Checks whether an output file is complete by reading only the bytes each format needs. A Reader
 * hides where the bytes come from: an in-memory array, or pread on a descriptor, which leaves the
 * file offset where it was. Both public functions build a Reader and pass it to Check, which
 * rejects an empty file and then picks the format's check by code. An empty result means the file
 * is complete; anything else is a sentence saying what is wrong.
 */
#include "engine/OutputCheck.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads parts of a file without holding it whole in memory.
struct Reader {
    std::int64_t size = 0;
    std::function<QByteArray(std::int64_t offset, std::int64_t length)> read;

    // The bytes at offset, or an empty array when they are not all there.
    QByteArray At(std::int64_t offset, std::int64_t length) const {
        // Asking for bytes outside [0, size) gives an empty array, and so does a short read. For
        // example, on a one-byte file the end-marker reads at size - 2 get offset -1 and fail the
        // comparison instead of reading out of bounds.
        if (offset < 0 || length < 0 || offset + length > size)
            return {};
        QByteArray bytes = read(offset, length);
        return bytes.size() == length ? bytes : QByteArray();
    }
};

// The caller must supply four bytes from at onward; CheckBmp reads bytes 2 to 5 of its 14-byte
// header.
std::uint32_t Little32(const QByteArray& b, int at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

QByteArray CheckJpeg(const Reader& r) {
    if (r.At(0, 2) != QByteArray("\xff\xd8", 2))
        return "the JPEG file does not start with its start marker";
    if (r.At(r.size - 2, 2) != QByteArray("\xff\xd9", 2))
        return "the JPEG file is cut short (no end marker)";
    return {};
}

QByteArray CheckPng(const Reader& r) {
    if (r.At(0, 8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return "the PNG file does not start with its signature";
    // An empty IEND chunk always takes exactly 12 bytes (a zero length, the type and its CRC), so
    // the file must end with exactly those bytes.
    if (r.At(r.size - 12, 12) != QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12))
        return "the PNG file is cut short (no IEND chunk)";
    return {};
}

QByteArray CheckBmp(const Reader& r) {
    const QByteArray header = r.At(0, 14);
    if (header.isEmpty() || header[0] != 'B' || header[1] != 'M')
        return "the BMP file does not start with its header";
    // The size stored in bytes 2 to 5 may be smaller than the file and still pass; only a stored
    // size larger than the file counts as cut short.
    if (std::int64_t(Little32(header, 2)) > r.size)
        return "the BMP file is shorter than its header says";
    return {};
}

QByteArray CheckPcx(const Reader& r) {
    const QByteArray header = r.At(0, 128);
    // Only the 128-byte header and its first byte are checked; PCX has no end marker to look for.
    if (header.isEmpty() || header[0] != '\x0a')
        return "the PCX file does not hold a whole header";
    return {};
}

QByteArray CheckPostScript(const Reader& r) {
    if (r.At(0, 2) != "%!")
        return "the PostScript file does not start with %!";
    // The trailer ends the file, followed at most by line ends.
    const std::int64_t tail = std::min<std::int64_t>(r.size, 64);
    // For files under 64 bytes the whole file is read. Trimming drops trailing line ends before
    // the test.
    const QByteArray end = r.At(r.size - tail, tail).trimmed();
    if (!end.endsWith("%%EOF"))
        return "the PostScript file is cut short (no %%EOF trailer)";
    return {};
}

// Every directory of the file, and every strip or tile each one names, lies within the file.
QByteArray CheckTiff(const Reader& r) {
    const QByteArray header = r.At(0, 8);
    if (header.isEmpty())
        return "the TIFF file does not hold a whole header";
    // The first four bytes fix the byte order used by u16 and u32 for every later field.
    const bool little = header.startsWith(QByteArray("II\x2a\0", 4));
    const bool big = header.startsWith(QByteArray("MM\0\x2a", 4));
    if (!little && !big)
        return "the TIFF file does not start with its header";
    auto u16 = [little](const QByteArray& b, int at) {
        const auto lo = std::uint8_t(b[little ? at : at + 1]);
        const auto hi = std::uint8_t(b[little ? at + 1 : at]);
        return std::uint32_t(lo | hi << 8);
    };
    auto u32 = [little](const QByteArray& b, int at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(std::uint8_t(b[at + (little ? i : 3 - i)])) << (little ? 8 * i : 8 * (3 - i));
        return v;
    };
    // The values of a SHORT or LONG entry: in the entry itself when they fit, else at its offset.
    auto values = [&](const QByteArray& entry, std::vector<std::uint32_t>& out) {
        const std::uint32_t type = u16(entry, 2);
        const std::uint32_t count = u32(entry, 4);
        // Type 3 is SHORT and type 4 is LONG; any other type fails. The cap of 2^24 values limits
        // how much one entry can make the check read.
        const int width = type == 3 ? 2 : type == 4 ? 4 : 0;
        if (width == 0 || count == 0 || count > (1u << 24))
            return false;
        const std::int64_t bytes = std::int64_t(count) * width;
        // Values that fit in four bytes sit in entry bytes 8 to 11: for example, two SHORTs fit
        // there, but three SHORTs (6 bytes) are read at the offset.
        const QByteArray data = bytes <= 4 ? entry.mid(8, 4) : r.At(u32(entry, 8), bytes);
        if (data.size() < bytes)
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
            out.push_back(width == 2 ? u16(data, int(i) * 2) : u32(data, int(i) * 4));
        return true;
    };
    std::set<std::uint32_t> seen;
    std::uint32_t offset = u32(header, 4);
    int directories = 0;
    while (offset != 0) {
        // A directory offset that has been seen before would make the walk go on forever, so it
        // ends the check.
        if (!seen.insert(offset).second)
            return "the TIFF file's directories form a loop";
        const QByteArray countBytes = r.At(offset, 2);
        if (countBytes.isEmpty())
            return "the TIFF file is cut short (a directory lies past its end)";
        const std::uint32_t entries = u16(countBytes, 0);
        // The table holds the 12-byte entries plus the 4-byte offset of the next directory, which
        // is read at the end of the loop.
        const QByteArray table = r.At(std::int64_t(offset) + 2, std::int64_t(entries) * 12 + 4);
        if (table.isEmpty())
            return "the TIFF file is cut short (a directory lies past its end)";
        std::vector<std::uint32_t> offsets, counts;
        for (std::uint32_t i = 0; i < entries; ++i) {
            const QByteArray entry = table.mid(int(i) * 12, 12);
            const std::uint32_t tag = u16(entry, 0);
            // StripOffsets/TileOffsets and StripByteCounts/TileByteCounts.
            if ((tag == 273 || tag == 324) && !values(entry, offsets))
                return "the TIFF file is cut short (its strip table is missing)";
            if ((tag == 279 || tag == 325) && !values(entry, counts))
                return "the TIFF file is cut short (its strip table is missing)";
        }
        // Offsets and byte counts must come in pairs. A directory without either of them fails, as
        // does one where the two lists differ in length.
        if (offsets.empty() || offsets.size() != counts.size())
            return "a TIFF directory names no image data";
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            // The sum is taken in 64 bits, so a large offset plus a large count cannot wrap around
            // and pass.
            if (std::int64_t(offsets[i]) + counts[i] > r.size)
                return "the TIFF file is cut short (image data lies past its end)";
        }
        ++directories;
        offset = u32(table, int(entries) * 12);
    }
    // This is only reached when the header's first directory offset is 0.
    if (directories == 0)
        return "the TIFF file holds no image";
    return {};
}

QByteArray Check(int formatCode, const Reader& r) {
    if (r.size <= 0)
        return "the file is empty";
    switch (formatCode) {
    case 1:
        return CheckJpeg(r);
    case 2:
        return CheckTiff(r);
    case 3:
        return CheckBmp(r);
    case 4:
        return CheckPng(r);
    case 5:
        return CheckPcx(r);
    // EPS is checked in the same way as PS.
    case 6:
    case 7:
        return CheckPostScript(r);
    default:
        return "unknown format";
    }
}

} // namespace

QByteArray CheckOutputComplete(int formatCode, const QByteArray& data) {
    Reader r;
    r.size = data.size();
    // The lambda refers to data, which is only valid while this call runs; Check uses the Reader
    // only during the call.
    r.read = [&data](std::int64_t offset, std::int64_t length) { return data.mid(offset, length); };
    return Check(formatCode, r);
}

QByteArray CheckOutputFileComplete(int formatCode, int fd) {
    struct stat st;
    // The size from fstat is needed for every end check, so pipes and devices are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return "the output is not a regular file";
    Reader r;
    r.size = st.st_size;
    r.read = [fd](std::int64_t offset, std::int64_t length) {
        QByteArray bytes(length, Qt::Uninitialized);
        std::int64_t done = 0;
        // Partial reads are repeated; on an error or end of file the buffer is cut to what was
        // read, and At then returns empty.
        while (done < length) {
            const ssize_t n = ::pread(fd, bytes.data() + done, size_t(length - done), off_t(offset + done));
            if (n <= 0)
                break;
            done += n;
        }
        bytes.truncate(done);
        return bytes;
    };
    return Check(formatCode, r);
}
