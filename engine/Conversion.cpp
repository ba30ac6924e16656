#include "Conversion.h"

#include "ArgumentBuilder.h"
#include "CommandLine.h"
#include "ConversionSettings.h"
#include "GhostscriptApi.h"
#include "Paths.h"
#include "Prompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const OutputExtensions[7] = {".jpg", ".tif", ".bmp", ".png", ".pcx", ".ps", ".eps"};

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// What identifies one version of a file: a rewrite changes its time stamps, a new file its inode.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& o) const {
        return exists == o.exists && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileStamp StampOf(const QString& path) {
    FileStamp stamp;
    struct stat st;
    if (::stat(Native(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        stamp.exists = true;
        stamp.inode = st.st_ino;
        stamp.modified = st.st_mtim;
        stamp.changed = st.st_ctim;
    }
    return stamp;
}

// The file a run writes first: the output itself, or the first page's file of a per-page name.
QString FirstWrittenFile(const QString& output, bool pageFiles) {
    const qsizetype pattern = pageFiles ? output.lastIndexOf(PagePattern()) : -1;
    if (pattern < 0)
        return output;
    return output.left(pattern) + FirstPageName() + output.mid(pattern + PagePattern().size());
}

} // namespace

OutputReplacement::~OutputReplacement() {
    // Never leave the old file hidden: a replacement not finished counts as not converted.
    if (!m_aside.isEmpty())
        Finish(false);
}

bool OutputReplacement::SetAside(const QString& path) {
    const QFileInfo info(path);
    for (int n = 0; n < 1000; ++n) {
        const QString aside =
            info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".old") +
                                (n ? QString::number(n) : QString()));
        // link() never replaces an existing name, so nothing of the user's is overwritten here.
        if (::link(Native(path).constData(), Native(aside).constData()) == 0) {
            ::unlink(Native(path).constData());
            m_original = path;
            m_aside = aside;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void OutputReplacement::Finish(bool converted) {
    if (m_aside.isEmpty())
        return;
    if (converted)
        ::unlink(Native(m_aside).constData());
    else
        ::rename(Native(m_aside).constData(), Native(m_original).constData());
    m_aside.clear();
    m_original.clear();
}

bool OnePagePerFileWanted() {
    return g_commandLineOptions.bSeparatePages || g_settings.bSeparate;
}

bool PrepareOutputPath(QString& output, const QString& input, QObject* owner,
                       OutputReplacement* replacement) {
    const bool pageFiles = OnePagePerFileWanted();
    if (output.isEmpty()) {
        const int format = g_settings.nFileFormat;
        const QString extension =
            format >= 0 && format < 7 ? QString::fromLatin1(OutputExtensions[format]) : QString();
        const QString folder = g_settings.nFolder == 1 ? g_settings.strFolder : QString();
        output = BuildOutputPath(pageFiles ? PagePattern() : QString(), input, folder, extension);
    } else if (pageFiles) {
        const qsizetype dot = output.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot < 0 ? output : output.mid(dot);
        output = BuildOutputPath(PagePattern(), output, QString(), extension);
    }
    if (pageFiles)
        return true;

    // Neither test may wait: a destination that is a pipe or a device is opened without blocking.
    const int existing = ::open(Native(output).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (existing < 0)
        return true;
    ::close(existing);
    const int appending = ::open(Native(output).constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (appending < 0) {
        if (!bCommandLineMode)
            platform::MessageBox(owner, FileInUseText(), FileInUseTitle(),
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    ::close(appending);
    if (!g_commandLineOptions.bOverwrite) {
        if (bCommandLineMode)
            return false;
        if (platform::MessageBox(owner, ReplaceQuestionText().arg(output), QStringLiteral("Rastelle"),
                                 platform::MB_YESNO) != platform::IDYES)
            return false;
    }
    // The old file stays, out of the way, until the conversion's outcome is known.
    if (replacement)
        return replacement->SetAside(output);
    return ::unlink(Native(output).constData()) == 0 || errno == ENOENT;
}

bool ConvertFile(const QString& output, const QString& input, int formatCode,
                 OutputReplacement* replacement) {
    const bool pageFiles = OnePagePerFileWanted();
    const QString written = FirstWrittenFile(output, pageFiles);
    const FileStamp before = StampOf(written);
    bool result = false;
    {
        CAPI api;
        const CommandLineOptions& options = g_commandLineOptions;
        if (options.nFirstPage >= 1 && options.nLastPage >= 1 && options.nLastPage >= options.nFirstPage) {
            api.nRangeFirst = options.nFirstPage;
            api.nRangeLast = options.nLastPage;
        }
        api.bPageFiles = pageFiles;
        result = RunGhostscript(input, api, output, formatCode);
    } // the interpreter ends here and completes the output files
    // Ghostscript reports success for some runs that write nothing (a PDF without pages, a page
    // range past the end, a folder that does not exist): only a file written now is a success.
    if (result) {
        const FileStamp after = StampOf(written);
        result = after.exists && !(after == before);
    }
    if (replacement)
        replacement->Finish(result);
    return result;
}

int FormatFromExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? path : path.mid(dot);
    for (int i = 0; i < 7; ++i) {
        if (extension.compare(QLatin1String(OutputExtensions[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return -1;
}

QString ResultLine(const QString& input, const QString& output, bool converted) {
    QString shown = output;
    shown.replace(PagePattern(), FirstPageName());
    return converted ? QStringLiteral("%1 was converted into %2 successfully").arg(input, shown)
                     : QStringLiteral("%1 was converted into %2, failed").arg(input, shown);
}
