// The command-line option table, its parser and the usage text.
#include "core/CommandLine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <ostream>

#include <climits>

// Checks ParseArgs against a table of argument lists, each giving the options expected, the result
// and the arguments left in argv, then checks IsIntegerText and the exact usage text. Each case
// starts from default CommandLineOptions changed through With, so a case states only the fields it
// expects to differ. The PrintTo overloads make gtest print options field by field and table cases
// by name when a check fails.
inline void PrintTo(const CommandLineOptions& o, std::ostream* os) {
    *os << "{f=" << o.nFirstPage << " l=" << o.nLastPage << " h=" << o.bShowUsage << " r=" << o.bOverwrite
        << " s=" << o.bSeparatePages << " i=\"" << o.szSourceFile.toStdString() << "\" o=\""
        << o.szDestFile.toStdString() << "\"}";
}

namespace {

struct ParseCase {
    // Also names the instantiated test, so it must be a valid identifier without spaces.
    const char* name;
    QStringList args; // after the program
    // What ParseArgs returns: false when any value is rejected, even though parsing continues
    // after it.
    bool result;
    CommandLineOptions options;
    QStringList leftover; // after the program
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// Starts from default options and applies the change, so a case lists only the fields that differ.
CommandLineOptions With(const std::function<void(CommandLineOptions&)>& change) {
    CommandLineOptions options;
    change(options);
    return options;
}

const CommandLineOptions kDefaults;
const QString kSource = QStringLiteral("/a.pdf");

class ParseArgsTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgsTable, OptionsResultAndLeftover) {
    const ParseCase& c = GetParam();
    // The program name goes first, as in a real argv; ParseArgs must leave it in place.
    QStringList argv = QStringList{QStringLiteral("pixolve")} + c.args;
    int argc = int(argv.size());
    CommandLineOptions options;
    // ParseArgs removes the elements it consumes from argv and lowers argc to match.
    EXPECT_EQ(ParseArgs(argc, argv, options), c.result);
    EXPECT_EQ(options, c.options);
    EXPECT_EQ(argv, QStringList{QStringLiteral("pixolve")} + c.leftover);
    // argc must agree with what is left in argv.
    EXPECT_EQ(argc, argv.size());
}

QString Repeated(const QString& unit, int count) {
    return unit.repeated(count);
}

// The table shows the rules: unknown options, positional arguments and text after the first "--"
// stay in argv, while that "--" is removed; a rejected value fails the parse but parsing goes on,
// and a rejected value that looks like an option is parsed as one; empty or sign-only values count
// as zero; out-of-range values clamp to INT_MIN or INT_MAX; and paths of 4096 bytes or more are
// refused, which 2048 two-byte characters reach.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArgsTable,
    ::testing::Values(
        ParseCase{"NoArguments", {}, true, kDefaults, {}},
        ParseCase{"PositionalOnly", {"/a.pdf", "/a.jpg"}, true, kDefaults, {"/a.pdf", "/a.jpg"}},
        ParseCase{"UnknownOptionStays",
                  {"-x", "-i", "/a.pdf"},
                  true,
                  With([](auto& o) { o.szSourceFile = kSource; }),
                  {"-x"}},
        ParseCase{"NonIntegerPageFailsButParsingGoesOn",
                  {"-f", "x", "-i", "/a.pdf"},
                  false,
                  With([](auto& o) { o.szSourceFile = kSource; }),
                  {"x"}},
        ParseCase{"RejectedValueIsParsedAsAnArgument",
                  {"-f", "-i", "/a.pdf"},
                  false,
                  With([](auto& o) { o.szSourceFile = kSource; }),
                  {}},
        ParseCase{"SourceWithoutValue", {"-i"}, false, kDefaults, {}},
        ParseCase{
            "LastPageWithoutValue", {"-s", "-l"}, false, With([](auto& o) { o.bSeparatePages = 1; }), {}},
        ParseCase{"NothingAfterDoubleDash", {"--", "-i", "/a.pdf"}, true, kDefaults, {"-i", "/a.pdf"}},
        ParseCase{"DoubleDashAfterOptions",
                  {"-f", "1", "--", "-f", "2", "--"},
                  true,
                  With([](auto& o) { o.nFirstPage = 1; }),
                  {"-f", "2", "--"}},
        ParseCase{"LastSourceWins",
                  {"-i", "/a.pdf", "-i", "/b.pdf"},
                  true,
                  With([](auto& o) { o.szSourceFile = QStringLiteral("/b.pdf"); }),
                  {}},
        ParseCase{"LastPageAlone", {"-l", "3"}, true, With([](auto& o) { o.nLastPage = 3; }), {}},
        ParseCase{"FirstAfterLast",
                  {"-f", "3", "-l", "2"},
                  true,
                  With([](auto& o) {
                      // The parser accepts a first page after the last; it does not compare them.
                      o.nFirstPage = 3;
                      o.nLastPage = 2;
                  }),
                  {}},
        ParseCase{"FirstPageAlone", {"-f", "5"}, true, With([](auto& o) { o.nFirstPage = 5; }), {}},
        ParseCase{"LonePlusIsZero", {"-l", "+"}, true, With([](auto& o) { o.nLastPage = 0; }), {}},
        ParseCase{"EmptyValueIsZero", {"-l", ""}, true, With([](auto& o) { o.nLastPage = 0; }), {}},
        ParseCase{"SignedValues",
                  {"-f", "+007", "-l", "-3"},
                  true,
                  With([](auto& o) {
                      // A leading plus and leading zeros are accepted, and so is a negative page.
                      o.nFirstPage = 7;
                      o.nLastPage = -3;
                  }),
                  {}},
        ParseCase{"HugeValueClampsUp",
                  {"-f", "99999999999"},
                  true,
                  With([](auto& o) { o.nFirstPage = INT_MAX; }),
                  {}},
        ParseCase{"HugeNegativeClampsDown",
                  {"-f", "-99999999999"},
                  true,
                  With([](auto& o) { o.nFirstPage = INT_MIN; }),
                  {}},
        ParseCase{"RangeEdges",
                  {"-f", "2147483647", "-l", "-2147483648"},
                  true,
                  With(
                      [](auto& o) {
                          // Both ends of the int range are taken exactly, without clamping.
                          o.nFirstPage = INT_MAX;
                          o.nLastPage = INT_MIN;
                      }),
                  {}},
        ParseCase{"ManyDigitsClamp",
                  {"-f", "000000000000000000000000000001", "-l", "184467440737095516170"},
                  true,
                  With([](auto& o) {
                      // Leading zeros do not count toward overflow, so thirty digits can still
                      // give 1, while the twenty-one-digit value clamps to INT_MAX.
                      o.nFirstPage = 1;
                      o.nLastPage = INT_MAX;
                  }),
                  {}},
        ParseCase{"SourceTakesTheNextElementWhatever",
                  {"-i", "-o", "/b.png"},
                  true,
                  With([](auto& o) { o.szSourceFile = QStringLiteral("-o"); }),
                  {"/b.png"}},
        ParseCase{"SourceNamedDoubleDash",
                  {"-i", "--", "-s"},
                  true,
                  With(
                      [](auto& o) {
                          // -i takes the next element whatever it is, so "--" becomes the source
                          // and ends nothing; -s after it is still parsed as an option.
                          o.szSourceFile = QStringLiteral("--");
                          o.bSeparatePages = 1;
                      }),
                  {}},
        ParseCase{"FlagsAreNotCombined", {"-sr"}, true, kDefaults, {"-sr"}},
        ParseCase{"NamesAreCaseSensitive", {"-F", "3", "-S"}, true, kDefaults, {"-F", "3", "-S"}},
        ParseCase{"FlagsAndHelp",
                  {"-s", "-r", "-?", "/a.pdf"},
                  true,
                  With(
                      [](auto& o) {
                          // -? sets the usage flag like -h, and parsing carries on past it,
                          // leaving the positional path.
                          o.bSeparatePages = 1;
                          o.bOverwrite = 1;
                          o.bShowUsage = 1;
                      }),
                  {"/a.pdf"}},
        ParseCase{"Help", {"-h"}, true, With([](auto& o) { o.bShowUsage = 1; }), {}},
        ParseCase{"DestinationAndSource",
                  {"-o", "/o/x y.png", "-i", "/a b.pdf"},
                  true,
                  With(
                      [](auto& o) {
                          // Values with spaces stay whole, as single elements.
                          o.szDestFile = QStringLiteral("/o/x y.png");
                          o.szSourceFile = QStringLiteral("/a b.pdf");
                      }),
                  {}},
        ParseCase{"SourceAtThePathLimit",
                  {"-i", Repeated(QStringLiteral("a"), 4095)},
                  true,
                  With([](auto& o) { o.szSourceFile = Repeated(QStringLiteral("a"), 4095); }),
                  {}},
        ParseCase{
            "SourceOverThePathLimit", {"-i", Repeated(QStringLiteral("a"), 4096)}, false, kDefaults, {}},
        // The limit counts bytes of the file-name encoding, not characters.
        ParseCase{"MultiByteSourceOverThePathLimit",
                  {"-i", Repeated(QStringLiteral("\u00e9"), 2048)},
                  false,
                  kDefaults,
                  {}},
        ParseCase{"DestinationOverThePathLimit",
                  {"-o", Repeated(QStringLiteral("b"), 4096), "-s"},
                  false,
                  With([](auto& o) { o.bSeparatePages = 1; }),
                  {}},
        ParseCase{"NonAsciiDigitsAreNoInteger", {"-f", "\u0663"}, false, kDefaults, {"\u0663"}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Text counts as an integer only as an optional sign followed by ASCII digits; the empty text and
// a lone sign pass, matching the parser's zero for them, while blanks, fractions, exponents, hex
// prefixes, doubled signs and non-ASCII text fail.
TEST(IsIntegerText, SignThenDigitsOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},          {"+", true},    {"-", true},     {"0", true},   {"-12", true},
        {"+007", true},      {"1.5", false}, {" 1", false},   {"1 ", false}, {"--1", false},
        {"+-1", false},      {"1e3", false}, {"0x10", false}, {"1-", false}, {"\xef\xbc\x91", false},
        {"\xd9\xa3", false}, {"12a", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsIntegerText(QString::fromUtf8(text)), expected) << text;
}

TEST(UsageText, ExactLines) {
    // Every line ends in CRLF and each example line starts with a tab; the whole text is compared,
    // spacing included.
    EXPECT_EQ(UsageText(),
              QStringLiteral("Usage: pixolve [Option] <PDF File> [<image File>]\r\n"
                             "-f <page number> : First page to be converted\r\n"
                             "-l <page number> : Last page to be converted\r\n"
                             "-s               : Each page in a separate file\r\n"
                             "-r               : Overwrite an existing destination file without prompting to "
                             "confirm\r\n"
                             "-h or -?         : Print usage information\r\n"
                             "-i <input PDF file name>   : PDF file will be converted\r\n"
                             "-o <output Image file name>  : Image file will be generated\r\n"
                             "\r\n"
                             "For example      : \r\n"
                             "\tpixolve -i /a.pdf\r\n"
                             "\tpixolve -i /a.pdf -o /a.jpg\r\n"
                             "\tpixolve -s -i /a.pdf -o /a.jpg\r\n"
                             "\tpixolve -f 5 -l 8 -i /a.pdf -o /a.tif\r\n"
                             "\tpixolve -f 1 -l 1 -r -i /a.pdf -o /a.bmp\r\n"));
}

} // namespace
