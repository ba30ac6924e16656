// Times reading and writing a large registry hive: parsing the file, formatting it, and one change
// through the registry (lock, read, parse, change, format, write, rename), at three sizes that double.
// With work that grows linearly the time per key stays about the same from size to size.
//
//   build/bench/registry_bench [KEYS]     (default 40000: runs KEYS/4, KEYS/2 and KEYS)
#include "platform/RegFile.h"
#include "platform/Registry.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

// A hive of keys spread over groups of 100 under one parent, two values each, and one more key
// holding as many values as there are keys.
QByteArray HiveText(int keys) {
    QByteArray text = "REGEDIT4\n";
    text.reserve(qsizetype(keys) * 120);
    for (int i = 0; i < keys; ++i) {
        text += "\n[HKEY_CURRENT_USER\\Software\\Bench\\Group" + QByteArray::number(i / 100) + "\\Key" +
                QByteArray::number(i) + "]\n\"Name\"=\"value " + QByteArray::number(i) +
                "\"\n\"Count\"=dword:0000002a\n";
    }
    text += "\n[HKEY_CURRENT_USER\\Software\\Bench\\Wide]\n";
    for (int i = 0; i < keys; ++i)
        text += "\"v" + QByteArray::number(i) + "\"=dword:00000001\n";
    return text;
}

double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::atoi(argv[1]) : 40000;
    if (largest < 4) {
        std::fprintf(stderr, "usage: registry_bench [KEYS]\n");
        return 2;
    }
    QTemporaryDir dir;
    qputenv("RASTELLE_REGISTRY_DIR", QFile::encodeName(dir.path()));
    std::printf("%10s %10s %10s %10s %14s\n", "keys", "parse s", "format s", "change s", "us per key");
    std::fflush(stdout);
    for (int keys : {largest / 4, largest / 2, largest}) {
        const QByteArray text = HiveText(keys);
        QElapsedTimer timer;

        timer.start();
        platform::RegHiveData hive;
        QString error;
        if (!platform::ParseRegFile(text, kRoot, &hive, &error)) {
            std::fprintf(stderr, "parse failed: %s\n", qPrintable(error));
            return 1;
        }
        const double parse = Seconds(timer);

        timer.start();
        const QByteArray formatted = platform::FormatRegFile(hive, kRoot);
        const double format = Seconds(timer);

        QFile file(platform::HiveFilePath(platform::Hive::CurrentUser));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(formatted) != formatted.size())
            return 1;
        file.close();
        timer.start();
        platform::RegKey key;
        if (key.Open(platform::Hive::CurrentUser, QStringLiteral("Software\\Bench\\Wide"),
                     platform::KEY_ALL_ACCESS) != platform::ERROR_SUCCESS ||
            key.SetDword(QStringLiteral("changed"), 1) != platform::ERROR_SUCCESS) {
            std::fprintf(stderr, "change failed\n");
            return 1;
        }
        const double change = Seconds(timer);
        std::printf("%10d %10.3f %10.3f %10.3f %14.2f\n", keys, parse, format, change,
                    (parse + format + change) * 1e6 / keys);
        std::fflush(stdout);
    }
    return 0;
}
