#include "engine/Conversion.h"

#include "core/ActivityLog.h"
#include "core/Paths.h"
#include "engine/ArgumentBuilder.h"
#include "engine/GhostscriptMessages.h"
#include "engine/Interruption.h"
#include "engine/OutputCheck.h"
#include "engine/OutputPlan.h"
#include "engine/PrivateFolder.h"
#include "engine/RenderWorker.h"
#include "platform/Folders.h"
#include "platform/Prompt.h"
#include "settings/SettingsTable.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

const char* const OutputExtensions[7] = {".jpg", ".tif", ".bmp", ".png", ".pcx", ".ps", ".eps"};

namespace {

QByteArray Native(const QString& path) {
    return NativePath(path);
}

// A name as the user sees it in a message.
QString Shown(const QByteArray& name) {
    return ShownPath(PathFromNative(name));
}

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int value) : fd(value) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Ends the process with a signal that came during the run only after the run has cleaned up.
struct RunGuard {
    RunGuard() {
        interruption::Install();
        interruption::BeginRun();
    }
    ~RunGuard() { interruption::EndRun(); }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
};

// A destination split into its folder and its name within it.
struct Destination {
    QByteArray folder;
    QByteArray name;
};

Destination Split(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {".", path};
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

// Formats that hold one page: several pages written into one of them give a broken file.
bool OnePageFormat(int formatCode) {
    return formatCode == 1 || formatCode == 3 || formatCode == 4 || formatCode == 5;
}

// The file system keeps a margin free: a run may use what is free beyond it.
struct SpaceBudget {
    std::int64_t available = 0;
    std::int64_t margin = 0;
};

bool ReadSpace(int fd, SpaceBudget& budget) {
    struct statvfs vfs;
    if (::fstatvfs(fd, &vfs) != 0)
        return false;
    const std::int64_t block = std::int64_t(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    budget.available = std::int64_t(vfs.f_bavail) * block;
    const std::int64_t total = std::int64_t(vfs.f_blocks) * block;
    budget.margin = std::clamp<std::int64_t>(total / 50, 256 * 1024, 64 * 1024 * 1024);
    return true;
}

// Renames from (in folder from) over to (in folder to); without replace an existing file stays.
int PutInPlace(int from, const char* fromName, int to, const char* toName, bool replace) {
    if (replace)
        return ::renameat(from, fromName, to, toName);
    const int rc = ::renameat2(from, fromName, to, toName, RENAME_NOREPLACE);
    if (rc == 0 || (errno != EINVAL && errno != ENOSYS))
        return rc;
    // A file system that cannot refuse to replace: look first.
    struct stat st;
    if (::fstatat(to, toName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(from, fromName, to, toName);
}

// The page-number pattern's place in a per-page name, or -1.
qsizetype PatternAt(const QByteArray& name) {
    return name.lastIndexOf(Native(PagePattern()));
}

QByteArray PageName(const QByteArray& before, int page, const QByteArray& after) {
    return before + '_' + QByteArray::number(page).rightJustified(4, '0') + after;
}

// Page files of before_NNNN after (four digits or more) in the folder open as fd, by number.
std::map<qint64, QByteArray> PageFilesIn(int fd, const QByteArray& before, const QByteArray& after) {
    std::map<qint64, QByteArray> found;
    const QByteArray head = before + '_';
    ForEachEntry(fd, [&](const char* entry) {
        const QByteArray name(entry);
        if (!name.startsWith(head) || !name.endsWith(after) || name.size() < head.size() + 4 + after.size())
            return;
        const QByteArray digits = name.mid(head.size(), name.size() - head.size() - after.size());
        if (digits.size() > 18 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return;
        found.emplace(digits.toLongLong(), name);
    });
    return found;
}

// Folders whose abandoned private folders this process has already cleared.
std::mutex g_clearedLock;
std::set<std::pair<dev_t, ino_t>> g_cleared;

void RemoveAbandonedOnce(int folder) {
    struct stat st;
    if (::fstat(folder, &st) != 0)
        return;
    {
        std::lock_guard<std::mutex> guard(g_clearedLock);
        if (!g_cleared.insert({st.st_dev, st.st_ino}).second)
            return;
    }
    PrivateFolder::RemoveAbandoned(folder);
}

// Whether a file in the folder open as fd grew to the most a file may have: the limit the run was
// given, or the one this process runs under.
bool ReachedSizeLimit(int fd, std::int64_t limit) {
    rlimit own{};
    if (::getrlimit(RLIMIT_FSIZE, &own) == 0 && own.rlim_cur != RLIM_INFINITY &&
        (limit <= 0 || std::int64_t(own.rlim_cur) < limit))
        limit = std::int64_t(own.rlim_cur);
    if (limit <= 0)
        return false;
    bool reached = false;
    ForEachEntry(fd, [&](const char* name) {
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_size >= limit)
            reached = true;
    });
    return reached;
}

// Whether the file open as fd has the PDF header in its first kilobyte, where readers look for it.
bool LooksLikePdf(int fd) {
    char head[1024];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    return n > 0 && QByteArray::fromRawData(head, qsizetype(n)).contains("%PDF-");
}

// Makes the missing folders of a job's subfolder at the end of folder; the folder they go into is
// never made here (a missing output folder fails the file).
void MakeSubfolders(const QByteArray& subfolder, const QByteArray& folder) {
    const QByteArray tail = '/' + subfolder;
    if (subfolder.isEmpty() || !folder.endsWith(tail))
        return;
    struct stat st;
    if (::stat(folder.left(folder.size() - tail.size()).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        platform::MakeFolders(folder);
}

struct Produced {
    QByteArray privateName;
    QByteArray destinationName;
};

bool Convert(const ConversionJob& conversion, const RunControls& controls, QString& why,
             bool* needsPassword = nullptr) {
    const std::atomic<bool>* stop = controls.stop;
    const int formatCode = conversion.formatCode;
    if (formatCode < 1 || formatCode > 7) {
        why = QStringLiteral("the output format is unknown");
        return false;
    }
    why = UnusableSettings(formatCode, conversion.settings);
    if (!why.isEmpty())
        return false;
    const bool pageFiles = conversion.pageFiles;
    const bool replace = conversion.replaceExisting;
    int first = 0, last = 0;
    if (conversion.rangeFirst >= 1 && conversion.rangeLast >= conversion.rangeFirst) {
        first = conversion.rangeFirst;
        last = conversion.rangeLast;
    }

    const Destination destination = Split(conversion.destination);
    QByteArray before, after;
    if (pageFiles) {
        const qsizetype at = PatternAt(destination.name);
        if (at < 0) {
            why = QStringLiteral("the per-page name has no page number");
            return false;
        }
        before = destination.name.left(at);
        after = destination.name.mid(at + PagePattern().size());
    }

    Fd source(::open(conversion.source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (source.fd < 0) {
        why = QStringLiteral("cannot read the source file (%1)").arg(platform::ErrorText(errno));
        return false;
    }
    if (::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = QStringLiteral("the source is not a regular file");
        return false;
    }
    MakeSubfolders(conversion.subfolder, destination.folder);
    Fd folder(::open(destination.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) {
        why = errno == ENOENT
                  ? QStringLiteral("the destination folder does not exist")
                  : QStringLiteral("cannot open the destination folder (%1)").arg(platform::ErrorText(errno));
        return false;
    }
    if (!pageFiles && ::fstatat(folder.fd, destination.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
        why = QStringLiteral("the destination is a folder");
        return false;
    }
    SpaceBudget space;
    if (!ReadSpace(folder.fd, space)) {
        why = QStringLiteral("cannot read the free space of the destination (%1)")
                  .arg(platform::ErrorText(errno));
        return false;
    }
    if (space.available <= space.margin) {
        why = QStringLiteral("no space left on the device");
        return false;
    }

    RunGuard guard;
    RemoveAbandonedOnce(folder.fd);
    PrivateFolder aside;
    if (!aside.Create(folder.fd, &why))
        return false;

    // One-page formats get the first page of the range, a valid image: the next page, when the
    // document has one, goes to a file of its own that is dropped, so the user can be told.
    const bool firstPageOnly = !pageFiles && OnePageFormat(formatCode);
    RenderJob job;
    job.formatCode = formatCode;
    job.settings = conversion.settings;
    job.password = conversion.password;
    job.fileSizeLimit = space.available - space.margin;
    job.sourceFd = source.fd;
    job.folderFd = aside.fd();
    if (formatCode == 7 && !pageFiles) {
        // EPS holds one page.
        job.rangeFirst = job.rangeLast = first > 0 ? first : 1;
    } else if (firstPageOnly) {
        job.rangeFirst = first > 0 ? first : 1;
        job.rangeLast = first > 0 && last == first ? first : job.rangeFirst + 1;
    } else {
        job.rangeFirst = first;
        job.rangeLast = last;
    }
    job.pageFiles = pageFiles || firstPageOnly;
    job.outputName = job.pageFiles ? QByteArray("page_%04d") : QByteArray("output");

    const int asideFd = aside.fd();
    const qint64 limitSeconds = conversion.settings.nTimeLimitSeconds;
    QElapsedTimer clock;
    clock.start();
    const auto watch = [asideFd, margin = space.margin, stop, limitSeconds, &clock]() {
        if (stop && stop->load())
            return CancelledText();
        if (limitSeconds > 0 && clock.elapsed() > limitSeconds * 1000)
            return QStringLiteral("took longer than %1 s").arg(limitSeconds);
        SpaceBudget now;
        if (ReadSpace(asideFd, now) && now.available < margin / 2)
            return QStringLiteral("no space left on the device");
        return QString();
    };
    // Pages are counted from Ghostscript's "Page N" lines as they come: N - 1 are done.
    std::function<void(const QByteArray&)> messages;
    if (controls.pages) {
        messages = [&controls, done = -1](const QByteArray& soFar) mutable {
            const GhostscriptReport now = ReadGhostscriptMessages(soFar);
            const int total = now.PagesExpected();
            if (total > 0 && now.pagesStarted - 1 > done) {
                done = now.pagesStarted - 1;
                controls.pages(done, total);
            }
        };
    }
    RenderResult result = ThisThreadsRenderWorker().Run(job, watch, messages);
    if (result.outcome != RenderResult::Outcome::Finished) {
        why = result.reason;
        return false;
    }
    GhostscriptReport report = ReadGhostscriptMessages(result.messages);
    // Some valid documents defeat Ghostscript's new PDF reader, which then processes no page of
    // them; its older reader, still in the library, gets one more try. A file that fails both
    // fails with the first reason.
    if (report.pagesStarted == 0 && !report.needsPassword && report.notOpened) {
        RenderJob older = job;
        older.olderPdfReader = true;
        const RenderResult retry = ThisThreadsRenderWorker().Run(older, watch);
        if (retry.outcome != RenderResult::Outcome::Finished) {
            why = retry.reason == CancelledText() ? retry.reason : report.failure;
            return false;
        }
        const GhostscriptReport second = ReadGhostscriptMessages(retry.messages);
        if (second.failure.isEmpty() && retry.ghostscriptSucceeded) {
            result = retry;
            report = second;
        }
    }
    if (needsPassword)
        *needsPassword = report.needsPassword;
    if (!report.failure.isEmpty() || !result.ghostscriptSucceeded) {
        // A file that grew to the limit was cut there: the disk had no more room for it.
        why = ReachedSizeLimit(aside.fd(), job.fileSizeLimit) ? QStringLiteral("no space left on the device")
              : report.pagesStarted == 0 && !LooksLikePdf(source.fd) ? QStringLiteral("not a PDF file")
              : !report.failure.isEmpty()                            ? report.failure
                                          : QStringLiteral("Ghostscript reported an error");
        return false;
    }

    std::vector<Produced> produced;
    const int pages = report.PagesExpected() > 0 ? report.PagesExpected() : report.pagesStarted;
    if (report.pagesStarted < pages) {
        why = QStringLiteral("only %1 of %2 pages were drawn").arg(report.pagesStarted).arg(pages);
        return false;
    }
    if (pageFiles) {
        for (int page = 1; page <= pages; ++page)
            produced.push_back({PageName("page", page, QByteArray()), PageName(before, page, after)});
    } else if (firstPageOnly) {
        produced.push_back({PageName("page", 1, QByteArray()), destination.name});
    } else {
        produced.push_back({QByteArray("output"), destination.name});
    }
    if (ReachedSizeLimit(aside.fd(), job.fileSizeLimit)) {
        why = QStringLiteral("no space left on the device");
        return false;
    }
    for (const Produced& file : produced) {
        Fd written(::openat(aside.fd(), file.privateName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (written.fd < 0) {
            why = QStringLiteral("Ghostscript did not write %1").arg(Shown(file.destinationName));
            return false;
        }
        const QByteArray problem = CheckOutputFileComplete(formatCode, written.fd);
        if (!problem.isEmpty()) {
            why = QString::fromLatin1(problem);
            return false;
        }
        // The new file takes the old one's permissions, and is on the disk before it takes its name.
        if (::fstatat(folder.fd, file.destinationName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            ::fchmod(written.fd, st.st_mode & 07777);
        if (::fsync(written.fd) != 0) {
            why = QStringLiteral("the output could not be written to the disk (%1)")
                      .arg(platform::ErrorText(errno));
            return false;
        }
    }
    for (const Produced& file : produced) {
        if (PutInPlace(aside.fd(), file.privateName.constData(), folder.fd, file.destinationName.constData(),
                       replace) != 0) {
            why = errno == EEXIST
                      ? QStringLiteral("%1 appeared while the file was converted, and was left as it is")
                            .arg(Shown(file.destinationName))
                      : QStringLiteral("cannot put %1 in place (%2)")
                            .arg(Shown(file.destinationName), platform::ErrorText(errno));
            return false;
        }
    }
    ::fsync(folder.fd);
    if (firstPageOnly && report.pagesStarted > 1)
        SayOnStandardError(QStringLiteral("%1 holds one page: only page %2 was written into it (one file "
                                          "per page writes every page).")
                               .arg(Shown(conversion.destination))
                               .arg(job.rangeFirst));
    if (pageFiles && replace) {
        QStringList older;
        for (const auto& [page, name] : PageFilesIn(folder.fd, before, after)) {
            if (page > pages)
                older << Shown(name);
        }
        if (!older.isEmpty())
            SayOnStandardError(QStringLiteral("older page files beyond page %1 were left in place: %2")
                                   .arg(pages)
                                   .arg(older.join(QStringLiteral(", "))));
    }
    return true;
}

} // namespace

void SayOnStandardError(const QString& text) {
    const QByteArray line = QByteArray("pixolve: ") + text.toLocal8Bit() + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
}

QString UnusableSettings(int formatCode, const ConversionSettings& s) {
    if (formatCode < 1 || formatCode > 7)
        return {};
    const FormatSettings& format = SettingsOfFormat(OutputFormat(formatCode - 1));
    // A resolution of 0 goes to Ghostscript, which refuses it with its own reason.
    if (format.resolution && !SettingOf(format.resolution)->range->Contains(s.*format.resolution))
        return QStringLiteral("the resolution in the settings (%1 dpi) is outside 1 to 10000")
            .arg(s.*format.resolution);
    if (format.quality && !SettingOf(format.quality)->range->Contains(s.*format.quality))
        return QStringLiteral("the JPEG quality in the settings (%1) is outside 0 to 100")
            .arg(s.*format.quality);
    const struct {
        std::int32_t ConversionSettings::*field;
        const char* what;
    } choices[] = {{format.colours, "colour choice"}, {format.languageLevel, "language level"}};
    for (const auto& choice : choices) {
        if (choice.field && !SettingOf(choice.field)->range->Contains(s.*choice.field))
            return QStringLiteral("the %1 in the settings (%2) is not one of the list")
                .arg(QLatin1String(choice.what))
                .arg(s.*choice.field);
    }
    return {};
}

QStringList ExistingPageFiles(const QString& output) {
    const Destination destination = Split(Native(output));
    const qsizetype at = PatternAt(destination.name);
    if (at < 0)
        return {};
    Fd folder(::open(destination.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return {};
    QStringList files;
    const QByteArray prefix = destination.folder == "." && !output.startsWith(QStringLiteral("./"))
                                  ? QByteArray()
                                  : (destination.folder == "/" ? QByteArray("/") : destination.folder + '/');
    for (const auto& [page, name] :
         PageFilesIn(folder.fd, destination.name.left(at), destination.name.mid(at + PagePattern().size())))
        files << PathFromNative(prefix + name);
    return files;
}

QString DerivedOutputPath(const ConversionJob& job) {
    const bool pageFiles = job.pageFiles;
    QString output = PathFromNative(job.destination);
    if (output.isEmpty()) {
        const int format = job.settings.nFileFormat;
        const QString extension =
            format >= 0 && format < 7 ? QString::fromLatin1(OutputExtensions[format]) : QString();
        QString folder = job.settings.nFolder == 1 ? job.settings.strFolder : QString();
        if (!folder.isEmpty() && !job.subfolder.isEmpty())
            folder = AddTrailingSeparator(folder) + PathFromNative(job.subfolder);
        output = BuildOutputPath(job.numbering + (pageFiles ? PagePattern() : QString()),
                                 PathFromNative(job.source), folder, extension);
    } else if (pageFiles) {
        const qsizetype dot = output.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot < 0 ? output : output.mid(dot);
        output = BuildOutputPath(PagePattern(), output, QString(), extension);
    }
    return output;
}

bool PrepareOutputPath(ConversionJob& job, QObject* owner, QString* why) {
    const bool pageFiles = job.pageFiles;
    const QString output = DerivedOutputPath(job);
    job.destination = NativePath(output);
    const bool ask = job.existing == ExistingOutput::Ask;
    QString existing;
    if (pageFiles) {
        // Page files are asked about like a single output: the first one that exists is named.
        const QStringList pages = ExistingPageFiles(output);
        if (pages.isEmpty())
            return true;
        existing = pages.first();
    } else {
        const QByteArray native = job.destination;
        struct stat st;
        // A folder in the way is no file to replace: the conversion fails and says so.
        if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;
        // Neither test may wait: a destination that is a pipe or a device is opened without blocking.
        const int readable = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (readable < 0) {
            // A link to nothing holds nothing to lose: it is replaced by the new file, not followed.
            if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
                job.replaceExisting = true;
            return true;
        }
        ::close(readable);
        const int appending = ::open(native.constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
        if (appending < 0) {
            if (ask)
                platform::MessageBox(owner, FileInUseText(), FileInUseTitle(),
                                     platform::MB_OK | platform::MB_ICONINFORMATION);
            if (why)
                *why = QStringLiteral("%1 is in use or cannot be written").arg(ShownPath(output));
            return false;
        }
        ::close(appending);
        existing = output;
    }
    if (job.existing == ExistingOutput::Keep) {
        if (why)
            *why = QStringLiteral("%1 already exists; -r replaces it").arg(ShownPath(existing));
        return false;
    }
    if (ask && platform::MessageBox(owner, ReplaceQuestionText().arg(ShownPath(existing)),
                                    QStringLiteral("Rastelle"), platform::MB_YESNO) != platform::IDYES)
        return false;
    job.replaceExisting = true;
    return true;
}

bool ConvertFile(const ConversionJob& job, QString* why, const RunControls& controls) {
    QString reason;
    const bool converted = Convert(job, controls, reason);
    if (why)
        *why = converted ? QString() : reason;
    return converted;
}

ConversionResult ConvertOne(ConversionJob job, QObject* owner, CActivityLog& log,
                            const RunControls& controls) {
    const std::atomic<bool>* stop = controls.stop;
    const PasswordSource& password = controls.password;
    // Questions are asked holding the controls' lock, when there is one.
    const auto oneAtATime = [&controls] {
        return controls.questions ? std::unique_lock<std::mutex>(*controls.questions)
                                  : std::unique_lock<std::mutex>();
    };
    ConversionResult result;
    bool prepared = false;
    {
        const auto asking = oneAtATime();
        prepared = PrepareOutputPath(job, owner, &result.reason);
    }
    if (!prepared) {
        result.outcome = ConversionResult::NotAttempted;
        return result;
    }
    result.destination = job.destination;
    // Cancelled while the question was open: nothing starts.
    if (stop && stop->load()) {
        result.outcome = ConversionResult::Cancelled;
        return result;
    }
    if (job.formatCode == 0)
        job.formatCode = FormatFromExtension(PathFromNative(job.destination));
    const QString source = ShownPath(PathFromNative(job.source));
    bool converted = false;
    if (job.formatCode > 0) {
        bool locked = false;
        converted = Convert(job, controls, result.reason, &locked);
        // A document that needs a password: asked for, and asked once more when it did not work.
        for (int asked = 0; !converted && locked && password && asked < 2 && !(stop && stop->load());
             ++asked) {
            std::optional<QByteArray> given;
            {
                const auto asking = oneAtATime();
                given = password(source, asked > 0);
            }
            if (!given)
                break;
            job.password = *given;
            converted = Convert(job, controls, result.reason, &locked);
        }
    } else {
        result.reason = QStringLiteral("the output's extension names no known format");
    }
    // A run ended by a stop request neither converted nor failed the file: it is left as it was.
    if (!converted && stop && stop->load()) {
        result.outcome = ConversionResult::Cancelled;
        return result;
    }
    result.outcome = converted ? ConversionResult::Converted : ConversionResult::Failed;
    log.Write(ResultLine(source, ShownPath(PathFromNative(job.destination)), converted, job.pageFiles));
    return result;
}

ConversionJob CommandLineJob(const CommandLineOptions& options, const ConversionSettings& settings) {
    ConversionJob job;
    job.source = NativePath(options.szSourceFile);
    job.destination = NativePath(options.szDestFile);
    if (options.nFirstPage >= 1 && options.nLastPage >= 1 && options.nLastPage >= options.nFirstPage) {
        job.rangeFirst = options.nFirstPage;
        job.rangeLast = options.nLastPage;
    }
    job.pageFiles = options.bSeparatePages || settings.bSeparate;
    job.existing = options.bOverwrite ? ExistingOutput::Replace : ExistingOutput::Keep;
    job.settings = settings;
    job.password = qgetenv("RASTELLE_PDF_PASSWORD");
    return job;
}

ConversionJob WindowJob(const QByteArray& source, const ConversionSettings& settings,
                        const QByteArray& addedThrough) {
    ConversionJob job;
    job.source = source;
    if (settings.bKeepTree && settings.nFolder == 1)
        job.subfolder = FolderBelow(source, addedThrough);
    // A stored format that names none stays unknown, and the file fails with that reason.
    job.formatCode = settings.nFileFormat >= 0 ? settings.nFileFormat + 1 : -1;
    job.pageFiles = settings.bSeparate;
    job.existing = ExistingOutput::Ask;
    job.settings = settings;
    return job;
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

QString ResultLine(const QString& input, const QString& output, bool converted, bool pageFiles) {
    QString shown = output;
    if (pageFiles) {
        const qsizetype at = shown.lastIndexOf(PagePattern());
        if (at >= 0)
            shown.replace(at, PagePattern().size(), FirstPageName());
    }
    return converted ? QStringLiteral("%1 was converted into %2 successfully").arg(input, shown)
                     : QStringLiteral("%1 was converted into %2, failed").arg(input, shown);
}
