// A small reader of the headers of the files pixolve writes: enough to tell the format, the pixel
// size and the colour layout without decoding any pixels.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace imageheaders {

struct PngHeader {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
};

struct JpegHeader {
    int frameMarker = 0; // 0xC0 baseline, 0xC1 extended, 0xC2 progressive
    int width = 0;
    int height = 0;
    int components = 0;
};

struct BmpHeader {
    qint64 fileSize = 0; // the size the file header claims
    int width = 0;
    int height = 0; // the absolute value: a negative height only means top-down rows
    int bitsPerPixel = 0;
    int compression = 0;
};

struct TiffPage {
    int width = 0;
    int height = 0;
    int bitsPerSample = 1;
    int samplesPerPixel = 1;
    int compression = 1;
};

struct PcxHeader {
    int version = 0;
    int bitsPerPixel = 0; // per plane
    int planes = 0;
    int width = 0;       // from the window: xmax - xmin + 1
    int height = 0;      // ymax - ymin + 1
    int paletteInfo = 0; // 1 colour or black and white, 2 grey
};

struct BoundingBox {
    int llx = 0;
    int lly = 0;
    int urx = 0;
    int ury = 0;
};

struct PostScriptHeader {
    QByteArray firstLine;
    bool eps = false; // the first line is "%!PS-Adobe-<v> EPSF-<v>"
    std::optional<BoundingBox> boundingBox;
    int pageComments = 0; // "%%Page:" lines
};

std::optional<PngHeader> ReadPng(const QByteArray& data);
std::optional<JpegHeader> ReadJpeg(const QByteArray& data);
std::optional<BmpHeader> ReadBmp(const QByteArray& data);
// Several BMP files written one after the other: each header's file size leads to the next one.
// Empty when the data does not start with a BMP or a claimed size does not fit.
QList<BmpHeader> ReadBmpSequence(const QByteArray& data);
// Every image file directory, first and following; empty when the data is no TIFF.
QList<TiffPage> ReadTiff(const QByteArray& data);
std::optional<PcxHeader> ReadPcx(const QByteArray& data);
std::optional<PostScriptHeader> ReadPostScript(const QByteArray& data);

// One description for every format, so that expectations can be tabled: the format's name
// ("PNG", "JPEG", "BMP", "TIFF", "PCX", "PS", "EPS"), the size of the first image (pixels; for
// PostScript the bounding box in points), the colour layout as the header gives it, and how
// many images the file holds (TIFF pages, BMP files in a row, PostScript pages).
struct Description {
    QString format;
    int width = 0;
    int height = 0;
    QString layout;
    int images = 0;
};

std::optional<Description> Describe(const QByteArray& data);

} // namespace imageheaders
