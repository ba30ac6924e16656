// Access to the compiled-in resources.
#pragma once

#include <QIcon>
#include <QString>

namespace res {

// The text of a string-table entry; empty for an unknown id.
QString LoadString(int id);
// An icon by its resource number (IDR_MAINFRAME ...); a null icon for an unknown number.
QIcon LoadIcon(int id);
// The name every message box of the program carries in its title.
inline QString AppTitle() {
    return QStringLiteral("Rastelle");
}

} // namespace res
