// Round trip of hive files: whatever the parser accepts, the formatter must write as text that
// parses again to the same hive and formats to the same bytes.
#include "platform/RegFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const QString root = QStringLiteral("HKEY_CURRENT_USER");
    platform::RegHiveData first;
    QString error;
    if (!platform::ParseRegFile(text, root, &first, &error))
        return 0;
    const QByteArray formatted = platform::FormatRegFile(first, root);
    platform::RegHiveData second;
    if (!platform::ParseRegFile(formatted, root, &second, &error))
        __builtin_trap();
    if (!(second == first))
        __builtin_trap();
    if (platform::FormatRegFile(second, root) != formatted)
        __builtin_trap();
    return 0;
}
