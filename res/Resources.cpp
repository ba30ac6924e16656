/*
 * Maps resource numbers to the program's compiled-in texts, icon and toolbar pictures. Strings
 * come from a fixed table built on the first call, while the icon and the toolbar strip are read
 * from the Qt resource bundle, which is registered before each read.
 */
#include "res/Resources.h"

#include "res/ResourceIds.h"

#include <QBitmap>
#include <QHash>
#include <QImage>

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void InitResources() {
    Q_INIT_RESOURCE(rastelle);
}

namespace res {

QString LoadString(int id) {
    static const QHash<int, QString> table = {
        {IDS_ABOUTBOX, QStringLiteral("&About Rastelle...")},
        {IDS_COPYRIGHT, QStringLiteral("Copyright (C) 2026 Quillworks")},
        {IDS_FILES_PANE, QStringLiteral("Files:           ")},
        {IDS_CONVERTED_PANE, QStringLiteral("0 files converted successfully.             ")},
        {ID_ADD_FILES, QStringLiteral("Add files to the convert list")},
        {ID_CONVERT, QStringLiteral("Convert the files now")},
        {ID_OPTIONS, QStringLiteral("Settings for converting")},
        {ID_HELP, QStringLiteral("Get help")},
        {ID_ABOUT, QStringLiteral("Who make this program")},
        {ID_EXIT, QStringLiteral("Exits application")},
        {ID_ADD_FOLDER, QStringLiteral("Add the whole files in the folder to the convert list")},
        {ID_LOG, QStringLiteral("Open the log folder")},
    };
    return table.value(id);
}

QIcon LoadIcon(int id) {
    InitResources();
    switch (id) {
    case IDR_MAINFRAME:
        return QIcon(QStringLiteral(":/icons/app.png"));
    default:
        return {};
    }
}

QPixmap ToolbarImage(int index) {
    InitResources();
    // Decoded once, on the first call, after the bundle has been registered.
    static const QImage strip(QStringLiteral(":/toolbar.bmp"));
    // Index 3 needs (3 + 1) * 16 = 64 columns; a strip that failed to load has width 0, so every
    // index then returns a null pixmap.
    if (index < 0 || (index + 1) * 16 > strip.width() || strip.height() < 16)
        return {};
    QPixmap picture = QPixmap::fromImage(strip.copy(index * 16, 0, 16, 16));
    // Pixels of exactly magenta become transparent through the mask; all others stay opaque.
    picture.setMask(picture.createMaskFromColor(QColor(255, 0, 255)));
    return picture;
}

} // namespace res
