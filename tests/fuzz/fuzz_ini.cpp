// Ini look-ups on arbitrary text. The input is "section\nkey\nsize\ndefault\ntext": the size line
// is read as a decimal number taken modulo 601, the rest of the input is the ini text.
// The result must respect the length limit and be the start of the unlimited result.
#include "platform/Ini.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace {

// Cuts the next line off *rest (without its '\n'); the whole rest when there is no '\n'.
QByteArray TakeLine(QByteArray* rest) {
    const qsizetype end = rest->indexOf('\n');
    const QByteArray line = end < 0 ? *rest : rest->left(end);
    *rest = end < 0 ? QByteArray() : rest->mid(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    QByteArray rest(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const QString section = QString::fromUtf8(TakeLine(&rest));
    const QString key = QString::fromUtf8(TakeLine(&rest));
    int limit = 0;
    for (char c : TakeLine(&rest)) {
        if (c >= '0' && c <= '9')
            limit = (limit * 10 + (c - '0')) % 601;
    }
    const QString defaultValue = QString::fromUtf8(TakeLine(&rest));

    int copied = -1;
    const QString result = platform::ProfileStringFromText(rest, section, key, defaultValue, limit, &copied);
    if (result.size() > (limit > 0 ? limit - 1 : 0) || copied != result.size())
        __builtin_trap();
    const QString unlimited = platform::ProfileStringFromText(rest, section, key, defaultValue, INT_MAX);
    if (!unlimited.startsWith(result) || (result.size() < limit - 1 && result != unlimited))
        __builtin_trap();
    return 0;
}
