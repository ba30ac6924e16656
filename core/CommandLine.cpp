/*
 * Parses the program's arguments from a table in which each row ties an exact option word to a
 * member pointer of CommandLineOptions, for a flag, a clamped integer or a path text. ParseArgs
 * walks argv from element 1 and FindArg looks each word up. ApplyArg writes through the row's
 * member pointer and removes the option and its value from argv, so the words left afterwards are
 * the ones no row knew.
 */
#include "core/CommandLine.h"

#include "core/Paths.h"

#include <QFile>
#include <climits>
#include <cstdio>

namespace {

using O = CommandLineOptions;

// Text rows carry kMaxPathBytes + 1 as capacity, the terminator included, so ApplyArg accepts
// values of up to 4095 bytes; -h and -? set the same field, and the row with a null name ends
// FindArg's walk.
const ArgTableEntry kArgTable[] = {
    {"-f", ARG_INT, &O::nFirstPage, nullptr, 0, "First page to convert"},
    {"-l", ARG_INT, &O::nLastPage, nullptr, 0, "Last page to convert"},
    {"-i", ARG_STRING, nullptr, &O::szSourceFile, kMaxPathBytes + 1, "The Source file will be convert"},
    {"-o", ARG_STRING, nullptr, &O::szDestFile, kMaxPathBytes + 1, "The Distation file will be generate"},
    {"-s", ARG_FLAG, &O::bSeparatePages, nullptr, 0, "Each page in a separate file"},
    {"-r", ARG_FLAG, &O::bOverwrite, nullptr, 0,
     "Overwrite an existing destination file without prompting to confirm"},
    {"-h", ARG_FLAG, &O::bShowUsage, nullptr, 0, "Print usage information"},
    {"-?", ARG_FLAG, &O::bShowUsage, nullptr, 0, "Print usage information"},
    {nullptr, ARG_FLAG, nullptr, nullptr, 0, nullptr},
};

// The value of an integer text (IsIntegerText holds), clamped to the 32-bit range.
std::int32_t IntegerValue(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    long long value = 0;
    for (; i < text.size(); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // Stopping once past INT_MAX + 1 keeps long digit runs from overflowing, while -2147483648
        // still reads exactly: 2147483648 is not past the bound and turns into INT_MIN. A run such
        // as 99999999999 stops early and clamps to INT_MAX; an empty or sign-only text gives 0.
        if (value > 1LL + INT_MAX)
            break;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return std::int32_t(value);
}

} // namespace

const ArgTableEntry* ArgTable() {
    return kArgTable;
}

const ArgTableEntry* FindArg(const QString& text) {
    for (const ArgTableEntry* row = kArgTable; row->name; ++row) {
        // A row whose kind is 4 or more is never matched.
        if (row->kind >= 4)
            continue;
        if (text == QLatin1String(row->name))
            return row;
    }
    return nullptr;
}

bool IsIntegerText(const QString& text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    for (; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool ApplyArg(QStringList& argv, const ArgTableEntry& entry, int index, int& argc,
              CommandLineOptions& options) {
    int consumed = 1;
    bool ok = true;
    const bool hasValue = index + 1 < argc;
    switch (entry.kind) {
    case ARG_FLAG:
        // A flag only ever becomes 1, so repeating it changes nothing.
        options.*entry.intTarget = 1;
        break;
    case ARG_INT:
        if (hasValue && IsIntegerText(argv[index + 1])) {
            options.*entry.intTarget = IntegerValue(argv[index + 1]);
            consumed = 2;
        } else {
            // Only the option word is consumed here, so the word after it stays to be read on its
            // own: with "-f -l 5", -f fails and "-l 5" still sets the last page.
            ok = false;
        }
        break;
    case ARG_STRING:
        if (hasValue) {
            // A value longer than the system's path limit would name another file if it were cut.
            consumed = 2;
            // A refused value is still consumed, since consumed is already 2, so an overlong path
            // is not left behind as a positional word.
            if (NativePath(argv[index + 1]).size() > entry.capacity - 1)
                ok = false;
            else
                options.*entry.textTarget = argv[index + 1];
        } else {
            ok = false;
        }
        break;
    default:
        std::fputs("Internal error in arg table\n", stderr);
        break;
    }
    for (int i = 0; i < consumed && index < argv.size(); ++i)
        argv.removeAt(index);
    argc -= consumed;
    return ok;
}

bool ParseArgs(int& argc, QStringList& argv, CommandLineOptions& options) {
    bool result = true;
    int index = 1;
    while (index < argc) {
        if (argv[index] == QLatin1String("--")) {
            // The "--" itself is removed; the words after it stay untouched even when they look
            // like options.
            argv.removeAt(index);
            --argc;
            break;
        }
        if (const ArgTableEntry* row = FindArg(argv[index])) {
            // ApplyArg removes what it used from argv, so index already points at the next word
            // and must not move.
            if (!ApplyArg(argv, *row, index, argc, options))
                result = false;
        } else {
            ++index;
        }
    }
    return result;
}

QString UsageText() {
    static const char* const lines[] = {
        "Usage: pixolve [Option] <PDF File> [<image File>]",
        "-f <page number> : First page to be converted",
        "-l <page number> : Last page to be converted",
        "-s               : Each page in a separate file",
        "-r               : Overwrite an existing destination file without prompting to confirm",
        "-h or -?         : Print usage information",
        "-i <input PDF file name>   : PDF file will be converted",
        "-o <output Image file name>  : Image file will be generated",
        "",
        "For example      : ",
        "\tpixolve -i /a.pdf",
        "\tpixolve -i /a.pdf -o /a.jpg",
        "\tpixolve -s -i /a.pdf -o /a.jpg",
        "\tpixolve -f 5 -l 8 -i /a.pdf -o /a.tif",
        "\tpixolve -f 1 -l 1 -r -i /a.pdf -o /a.bmp",
    };
    QString text;
    for (const char* line : lines)
        text += QLatin1String(line) + QStringLiteral("\r\n");
    return text;
}
