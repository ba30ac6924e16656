#include "Resources.h"

#include "ResourceIds.h"

#include <QHash>

static void InitResources() {
    Q_INIT_RESOURCE(rastelle);
}

namespace res {

QString LoadString(int id) {
    static const QHash<int, QString> table = {};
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

} // namespace res
