// Writes registry values in a loop, for the registry's stress tests.
//
//   reg_writer [--prefix P] [--start S] [COUNT]
//
// Opens or creates HKEY_CURRENT_USER\Software\Stress (in $RASTELLE_REGISTRY_DIR when that is set)
// and, for step i = S, S+1, ... (COUNT steps, or without end when COUNT is not given), sets
// "<P>v<i mod 50>" to the REG_DWORD i and, on every tenth step, "<P>text" to the REG_SZ text
// "<i>:" followed by a few hundred characters. After each value is stored it prints
// "<name> <i>" on its own line and flushes, so a reader knows which writes have landed.
// Exits 1, with the reason on standard error, when a change fails.
#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ParseNumber(const char* text, unsigned long long* number) {
    char* end = nullptr;
    *number = std::strtoull(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

int Usage() {
    std::fputs("usage: reg_writer [--prefix P] [--start S] [COUNT]\n", stderr);
    return 2;
}

bool Confirm(const QString& name, unsigned long long step) {
    return std::printf("%s %llu\n", name.toUtf8().constData(), step) > 0 && std::fflush(stdout) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QString prefix;
    unsigned long long start = 0;
    unsigned long long count = 0;
    bool endless = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--prefix") == 0 && i + 1 < argc) {
            prefix = QString::fromUtf8(argv[++i]);
        } else if (std::strcmp(argv[i], "--start") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], &start))
                return Usage();
        } else if (endless && ParseNumber(argv[i], &count)) {
            endless = false;
        } else {
            return Usage();
        }
    }

    platform::RegKey key;
    const long created = key.Create(platform::Hive::CurrentUser, QStringLiteral("Software\\Stress"));
    if (created != platform::ERROR_SUCCESS) {
        std::fprintf(stderr, "reg_writer: cannot create the key (status %ld)\n", created);
        return 1;
    }
    const QString filler(300, QLatin1Char('x'));
    for (unsigned long long step = start; endless || step < start + count; ++step) {
        const QString name = prefix + QStringLiteral("v") + QString::number(step % 50);
        long status = key.SetDword(name, std::uint32_t(step));
        if (status != platform::ERROR_SUCCESS) {
            std::fprintf(stderr, "reg_writer: setting %s failed (status %ld)\n", qPrintable(name), status);
            return 1;
        }
        if (!Confirm(name, step))
            return 1;
        if (step % 10 != 0)
            continue;
        const QString textName = prefix + QStringLiteral("text");
        status = key.SetString(textName, QString::number(step) + QLatin1Char(':') + filler);
        if (status != platform::ERROR_SUCCESS) {
            std::fprintf(stderr, "reg_writer: setting %s failed (status %ld)\n", qPrintable(textName),
                         status);
            return 1;
        }
        if (!Confirm(textName, step))
            return 1;
    }
    return 0;
}
