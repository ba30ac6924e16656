// Access to the compiled-in resources.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace res {

// The text of a string-table entry; empty for an unknown id.
QString LoadString(int id);
// An icon by its resource number (IDR_MAINFRAME ...); a null icon for an unknown number.
QIcon LoadIcon(int id);
// Picture `index` of the toolbar strip (bitmap 129: 16 x 16 pictures side by side, magenta
// standing for transparent); a null pixmap when the strip has no such picture.
QPixmap ToolbarImage(int index);
// The name every message box of the program carries in its title.
inline QString AppTitle() {
    return QStringLiteral("Rastelle");
}

} // namespace res
