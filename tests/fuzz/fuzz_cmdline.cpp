// The command-line parser on arbitrary argument vectors. The input is split at '\n' into the
// arguments after the program's name. Whatever the input, the count and the vector agree, what
// is left in the vector is what was there minus the options and values taken, and no text value
// beyond the path limit is ever kept.
#include "core/CommandLine.h"

#include <QFile>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
    QStringList argv{QStringLiteral("pixolve")};
    for (const QByteArray& word : input.split('\n'))
        argv << QString::fromUtf8(word);
    const QStringList original = argv;
    int argc = int(argv.size());
    CommandLineOptions options;
    ParseArgs(argc, argv, options);
    if (argc != argv.size() || argc < 1 || argc > original.size() || argv.first() != original.first())
        __builtin_trap();
    // The leftover elements appear in the original order.
    qsizetype from = 0;
    for (const QString& left : argv) {
        from = original.indexOf(left, from);
        if (from < 0)
            __builtin_trap();
        ++from;
    }
    for (const QString* text : {&options.szSourceFile, &options.szDestFile}) {
        if (QFile::encodeName(*text).size() > kMaxPathBytes)
            __builtin_trap();
    }
    if (options.bShowUsage > 1 || options.bOverwrite > 1 || options.bSeparatePages > 1)
        __builtin_trap();
    return 0;
}
