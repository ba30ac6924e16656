// The command line: the option table, its parser, the usage text and the exit codes.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The values of the command line. A command-line run turns them into its conversion job.
struct CommandLineOptions {
    std::int32_t nFirstPage = 0;
    std::int32_t nLastPage = 100000;
    std::int32_t bShowUsage = 0;
    std::int32_t bOverwrite = 0;
    std::int32_t bSeparatePages = 0;
    QString szSourceFile;
    QString szDestFile;

    bool operator==(const CommandLineOptions&) const = default;
};

// Exit codes of a command-line run. The process status keeps 8 bits: -1, -2 and -3 end as
// 255, 254 and 253.
enum CommandLineExitCode : int {
    kExitConverted = 0,
    kExitSourceUnreadable = 255,
    kExitNotConverted = 254,
    kExitUsage = 253,
};

enum ArgKind : std::int32_t { ARG_FLAG = 0, ARG_INT = 1, ARG_DOUBLE = 2, ARG_STRING = 3 };

struct ArgTableEntry {
    const char* name; // the whole argument; null ends the table
    ArgKind kind;
    std::int32_t CommandLineOptions::*intTarget; // flags and numbers
    QString CommandLineOptions::*textTarget;     // texts
    std::int32_t capacity;                       // texts: size in bytes with terminator; 0 otherwise
    const char* description;                     // not displayed
};

// The option table, ended by a row with a null name.
const ArgTableEntry* ArgTable();
// The row whose name equals text exactly, or null.
const ArgTableEntry* FindArg(const QString& text);
// An optional sign, then any number of digits 0-9 (none included), then the end.
bool IsIntegerText(const QString& text);
// Applies the option at argv[index] (with its value) to options, removes what it consumed from
// argv and lowers argc. False when a value is missing or not acceptable.
bool ApplyArg(QStringList& argv, const ArgTableEntry& entry, int index, int& argc,
              CommandLineOptions& options);
// Parses argv (element 0 is the program) into options; unknown arguments stay in argv. Parsing
// stops at "--". False when any option lacked an acceptable value; parsing goes on after one.
bool ParseArgs(int& argc, QStringList& argv, CommandLineOptions& options);

// The usage text, every line ended by "\r\n".
QString UsageText();
// Shown instead of the usage text when the source cannot be read.
inline QString SourceMissingText() {
    return QStringLiteral("The source file doesn't exist.\r\n");
}

// Longest -i or -o value, in bytes of the file-name encoding: the system's path limit.
constexpr int kMaxPathBytes = 4095;
