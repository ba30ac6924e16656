// Builds res/toolbar.bmp, the toolbar picture strip, from the Tango icon theme's
// 16x16 pictures (Debian package tango-icon-theme, public domain).
//
// Build:  g++ -std=c++20 -fPIC make_toolbar.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_toolbar
// Run (from res/):
//   /tmp/make_toolbar /usr/share/icons/Tango/16x16 toolbar.bmp tools/toolbar_pictures.txt
//
// The strip is 65 pictures of 16 x 16 side by side (1040 x 16), 24 bits per
// pixel, with magenta (255, 0, 255) standing for transparent. A source pixel
// with alpha >= 128 keeps its own colour; one with alpha < 128 becomes exactly
// magenta, so no pink fringes appear where the mask cuts the picture out.
//
// Index  Picture (relative to the 16x16 folder)     Toolbar use
// -----  -----------------------------------------  -----------
//     5  apps/help-browser.png                      Help
//    24  actions/go-next.png                        Convert
//    34  categories/preferences-system.png          Options
//    44  actions/document-new.png                   + Files
//    45  actions/system-log-out.png                 Exit
//    49  actions/folder-new.png                     + Folder
//    57  mimetypes/text-x-generic.png               Log
//    61  status/dialog-information.png              About
// The remaining indices hold other Tango pictures (see kPictures below and
// tools/toolbar_pictures.txt, which this program writes).

#include <QFile>
#include <QImage>
#include <QSet>
#include <QString>
#include <QTextStream>

#include <array>
#include <cstdio>

namespace {

constexpr int kSize = 16;
constexpr int kCount = 65;

struct Picture {
    const char* path; // relative to the Tango 16x16 folder
    const char* use;  // toolbar use, or nullptr when unused
};

constexpr std::array<Picture, kCount> kPictures{{
    {"actions/document-open.png", nullptr},              // 0
    {"actions/document-save.png", nullptr},              // 1
    {"actions/document-save-as.png", nullptr},           // 2
    {"actions/document-print.png", nullptr},             // 3
    {"actions/document-print-preview.png", nullptr},     // 4
    {"apps/help-browser.png", "Help"},                   // 5
    {"actions/document-properties.png", nullptr},        // 6
    {"actions/edit-copy.png", nullptr},                  // 7
    {"actions/edit-cut.png", nullptr},                   // 8
    {"actions/edit-paste.png", nullptr},                 // 9
    {"actions/edit-delete.png", nullptr},                // 10
    {"actions/edit-find.png", nullptr},                  // 11
    {"actions/edit-undo.png", nullptr},                  // 12
    {"actions/edit-redo.png", nullptr},                  // 13
    {"actions/edit-clear.png", nullptr},                 // 14
    {"actions/edit-select-all.png", nullptr},            // 15
    {"actions/go-previous.png", nullptr},                // 16
    {"actions/go-up.png", nullptr},                      // 17
    {"actions/go-down.png", nullptr},                    // 18
    {"actions/go-first.png", nullptr},                   // 19
    {"actions/go-last.png", nullptr},                    // 20
    {"actions/go-home.png", nullptr},                    // 21
    {"actions/list-add.png", nullptr},                   // 22
    {"actions/list-remove.png", nullptr},                // 23
    {"actions/go-next.png", "Convert"},                  // 24
    {"actions/view-refresh.png", nullptr},               // 25
    {"actions/view-fullscreen.png", nullptr},            // 26
    {"actions/process-stop.png", nullptr},               // 27
    {"actions/media-playback-start.png", nullptr},       // 28
    {"actions/media-playback-pause.png", nullptr},       // 29
    {"actions/media-playback-stop.png", nullptr},        // 30
    {"actions/system-search.png", nullptr},              // 31
    {"actions/window-new.png", nullptr},                 // 32
    {"actions/tab-new.png", nullptr},                    // 33
    {"categories/preferences-system.png", "Options"},    // 34
    {"actions/bookmark-new.png", nullptr},               // 35
    {"actions/mail-message-new.png", nullptr},           // 36
    {"actions/format-text-bold.png", nullptr},           // 37
    {"actions/format-text-italic.png", nullptr},         // 38
    {"actions/format-text-underline.png", nullptr},      // 39
    {"actions/format-justify-left.png", nullptr},        // 40
    {"actions/format-justify-center.png", nullptr},      // 41
    {"actions/format-justify-right.png", nullptr},       // 42
    {"status/dialog-warning.png", nullptr},              // 43
    {"actions/document-new.png", "+ Files"},             // 44
    {"actions/system-log-out.png", "Exit"},              // 45
    {"status/dialog-error.png", nullptr},                // 46
    {"status/image-missing.png", nullptr},               // 47
    {"status/folder-open.png", nullptr},                 // 48
    {"actions/folder-new.png", "+ Folder"},              // 49
    {"status/printer-error.png", nullptr},               // 50
    {"status/software-update-available.png", nullptr},   // 51
    {"devices/drive-harddisk.png", nullptr},             // 52
    {"devices/media-floppy.png", nullptr},               // 53
    {"devices/printer.png", nullptr},                    // 54
    {"devices/computer.png", nullptr},                   // 55
    {"devices/video-display.png", nullptr},              // 56
    {"mimetypes/text-x-generic.png", "Log"},             // 57
    {"mimetypes/image-x-generic.png", nullptr},          // 58
    {"mimetypes/x-office-document.png", nullptr},        // 59
    {"mimetypes/package-x-generic.png", nullptr},        // 60
    {"status/dialog-information.png", "About"},          // 61
    {"mimetypes/application-x-executable.png", nullptr}, // 62
    {"places/folder.png", nullptr},                      // 63
    {"places/user-home.png", nullptr},                   // 64
}};

constexpr QRgb kMagenta = qRgb(255, 0, 255);

// Copies one source picture into the strip at the given index.
bool Place(QImage& strip, int index, const QImage& source) {
    if (source.width() != kSize || source.height() != kSize)
        return false;
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const QRgb c = argb.pixel(x, y);
            QRgb out = kMagenta;
            if (qAlpha(c) >= 128) {
                out = qRgb(qRed(c), qGreen(c), qBlue(c));
                if (out == kMagenta) // keep opaque pixels from turning transparent
                    out = qRgb(254, 0, 255);
            }
            strip.setPixel(index * kSize + x, y, out);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s TANGO_16x16_DIR OUT.bmp [LIST.txt]\n", argv[0]);
        return 2;
    }
    const QString base = QString::fromLocal8Bit(argv[1]);

    QSet<QString> seen;
    QImage strip(kCount * kSize, kSize, QImage::Format_RGB888);
    strip.fill(QColor(kMagenta));
    for (int i = 0; i < kCount; ++i) {
        const QString rel = QString::fromLatin1(kPictures[i].path);
        if (seen.contains(rel)) {
            std::fprintf(stderr, "picture used twice: %s\n", qPrintable(rel));
            return 1;
        }
        seen.insert(rel);
        const QImage source(base + QLatin1Char('/') + rel);
        if (source.isNull() || !Place(strip, i, source)) {
            std::fprintf(stderr, "cannot use %s\n", qPrintable(rel));
            return 1;
        }
    }
    if (!strip.save(QString::fromLocal8Bit(argv[2]), "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }

    if (argc == 4) {
        QFile file(QString::fromLocal8Bit(argv[3]));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        QTextStream out(&file);
        out << "# res/toolbar.bmp: index, Tango 16x16 picture, toolbar use\n";
        out << "# Written by res/tools/make_toolbar.cpp; Tango icon theme, public domain.\n";
        for (int i = 0; i < kCount; ++i) {
            out << QString::number(i).rightJustified(2) << "  " << QString::fromLatin1(kPictures[i].path);
            if (kPictures[i].use)
                out << "  " << kPictures[i].use;
            out << '\n';
        }
    }
    return 0;
}
