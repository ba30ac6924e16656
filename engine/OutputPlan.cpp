/*
 * Finds items of a batch that would write the same output, and resolves the clashes. Each item
 * that is not done is planned as a cleaned path, marked as either a per-page pattern or a single
 * name. An OutputIndex files those plans by item index, so that the pattern of one item and a
 * single name of another that the pattern could produce also meet. FindOutputClashes groups every
 * later item under the earliest item it meets. NumberLaterFiles then gives later items numbered
 * names, or makes them ask when no number helps; KeepClashesApart only makes them ask.
 * OutputClashQuestion puts the groups into the text shown to the user.
 */
#include "engine/OutputPlan.h"

#include "core/Paths.h"
#include "engine/Conversion.h"
#include "platform/Folders.h"

#include <QDir>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace {

// A file's output as the batch would write it: one name, or the pattern of its page files.
struct Planned {
    QString path; // without doubled or trailing separators; empty when no name can be made
    bool pattern = false;
    // A single name that a per-page output could write ("r_0012.png" for "r_%04d.png"), as that
    // pattern; empty for other names.
    QString pageForm;
};

// The pattern a page name would come from: "<before>_<four digits or more><extension>".
QString PageFormOf(const QString& path) {
    // Worked example: for "/out/r_0012.png" the slash is at 4 and the dot at 10. digits walks back
    // over the four ASCII digits to 6, and path[5] is '_', so the result is "/out/r" plus the page
    // pattern plus ".png". Fewer than four digits, a missing underscore, or digits reaching the
    // start of the name all give an empty result.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        return {};
    qsizetype digits = dot;
    while (digits > slash + 1 && path[digits - 1].isDigit() && path[digits - 1].unicode() < 0x80)
        --digits;
    if (dot - digits < 4 || digits <= slash + 1 || path[digits - 1] != QLatin1Char('_'))
        return {};
    return path.left(digits - 1) + PagePattern() + path.mid(dot);
}

Planned PlanOf(const ConversionJob& job) {
    Planned planned;
    const QString path = DerivedOutputPath(job);
    if (path.isEmpty())
        return planned;
    // Cleaning removes doubled and trailing separators, so two spellings of one path meet in the
    // index.
    planned.path = QDir::cleanPath(path);
    planned.pattern = job.pageFiles;
    if (!planned.pattern)
        planned.pageForm = PageFormOf(planned.path);
    return planned;
}

// The outputs of a batch by name, with the files that write them.
class OutputIndex {
public:
    void Add(const Planned& planned, int item) { Change(planned, item, true); }
    void Remove(const Planned& planned, int item) { Change(planned, item, false); }

    // The earliest file whose output meets planned, or -1.
    int FirstMeeting(const Planned& planned) const {
        if (planned.path.isEmpty())
            return -1;
        int first = -1;
        const auto look = [&first](const QHash<QString, std::set<int>>& names, const QString& name) {
            const auto found = names.constFind(name);
            // Remove leaves empty sets in the hash, so an empty set counts as no match.
            if (!name.isEmpty() && found != names.cend() && !found->empty() &&
                (first < 0 || *found->begin() < first))
                first = *found->begin();
        };
        if (planned.pattern) {
            look(m_patterns, planned.path);
            look(m_pageForms, planned.path);
        } else {
            look(m_names, planned.path);
            look(m_patterns, planned.pageForm);
        }
        return first;
    }

private:
    void Change(const Planned& planned, int item, bool add) {
        if (planned.path.isEmpty())
            return;
        const auto change = [item, add](QHash<QString, std::set<int>>& names, const QString& name) {
            if (name.isEmpty())
                return;
            if (add)
                names[name].insert(item);
            else if (auto found = names.find(name); found != names.end())
                found->erase(item);
        };
        if (planned.pattern) {
            change(m_patterns, planned.path);
        } else {
            change(m_names, planned.path);
            change(m_pageForms, planned.pageForm);
        }
    }

    QHash<QString, std::set<int>> m_names;
    QHash<QString, std::set<int>> m_patterns;
    QHash<QString, std::set<int>> m_pageForms;
};

// An output as the user sees it: a per-page output by the name of its first page.
QString Shown(const Planned& planned) {
    QString shown = planned.path;
    if (planned.pattern) {
        const qsizetype at = shown.lastIndexOf(PagePattern());
        if (at >= 0)
            shown.replace(at, PagePattern().size(), FirstPageName());
    }
    return ShownPath(shown);
}

QString Numbering(int number) {
    return QStringLiteral(" (%1)").arg(number);
}

} // namespace

// Returns the folders between folder and the file's own folder, with "." and empty parts dropped.
// For example, "/in/a/./b/x.pdf" under "/in" gives "a/b". A source outside folder gives an empty
// result, and so does a file directly in it, whose last slash comes before base ends. Any ".."
// part also gives an empty result.
QByteArray FolderBelow(const QByteArray& source, const QByteArray& folder) {
    if (folder.isEmpty())
        return {};
    const QByteArray base = folder.endsWith('/') ? folder : folder + '/';
    const qsizetype slash = source.lastIndexOf('/');
    if (!source.startsWith(base) || slash < base.size())
        return {};
    QList<QByteArray> parts;
    for (const QByteArray& part : source.mid(base.size(), slash - base.size()).split('/')) {
        if (part == "..")
            return {};
        if (!part.isEmpty() && part != ".")
            parts << part;
    }
    return parts.join('/');
}

QList<OutputClash> FindOutputClashes(const QList<BatchItem>& items) {
    OutputIndex earlier;
    std::vector<int> clashOf(std::size_t(items.size()), -1);
    QList<OutputClash> clashes;
    for (int i = 0; i < int(items.size()); ++i) {
        // Items that are done are neither checked nor indexed, so they never clash.
        if (items[i].done)
            continue;
        const Planned planned = PlanOf(items[i].job);
        const int met = earlier.FirstMeeting(planned);
        if (met >= 0) {
            // met may itself be a later member of an existing clash; clashOf then sends i to that
            // same group. For example, items 0, 1 and 2 with one name give a single clash {0, 1,
            // 2}.
            int& clash = clashOf[std::size_t(met)];
            if (clash < 0) {
                clash = int(clashes.size());
                clashes.append(OutputClash{met});
            }
            clashes[clash].append(i);
            clashOf[std::size_t(i)] = clash;
        }
        earlier.Add(planned, i);
    }
    // Listed in the order of their earliest files.
    std::sort(clashes.begin(), clashes.end(),
              [](const OutputClash& a, const OutputClash& b) { return a.first() < b.first(); });
    return clashes;
}

void NumberLaterFiles(QList<BatchItem>& items, const QList<OutputClash>& clashes) {
    OutputIndex all;
    for (int i = 0; i < int(items.size()); ++i) {
        if (!items[i].done)
            all.Add(PlanOf(items[i].job), i);
    }
    for (const OutputClash& clash : clashes) {
        for (qsizetype at = 1; at < clash.size(); ++at) {
            const int later = clash[at];
            ConversionJob& job = items[later].job;
            // The item's own plan is taken out so that it does not meet itself while numbers are
            // tried.
            all.Remove(PlanOf(job), later);
            const QString own = job.numbering;
            // Every other output stands in the way of one number at most.
            bool numbered = false;
            // Numbers 2 to n+2 give n+1 candidates, more than the at most n-1 other outputs can
            // block. A name that cannot be made stops the search.
            for (int number = 2; !numbered && number <= int(items.size()) + 2; ++number) {
                job.numbering = own + Numbering(number);
                const Planned planned = PlanOf(job);
                if (planned.path.isEmpty())
                    break;
                numbered = all.FirstMeeting(planned) < 0;
            }
            if (!numbered) {
                job.numbering = own;
                job.existing = ExistingOutput::Ask;
            }
            // The chosen name is put back in the index, so later items in any clash avoid it.
            all.Add(PlanOf(job), later);
        }
    }
}

void KeepClashesApart(QList<BatchItem>& items, const QList<OutputClash>& clashes) {
    for (const OutputClash& clash : clashes) {
        for (qsizetype at = 1; at < clash.size(); ++at)
            items[clash[at]].job.existing = ExistingOutput::Ask;
    }
}

QString OutputClashQuestion(const QList<BatchItem>& items, const QList<OutputClash>& clashes, int mostLines) {
    constexpr int kSourcesShown = 4;
    QStringList lines;
    for (const OutputClash& clash : clashes) {
        // mostLines limits the clash lines; the remaining clashes are counted in one last line.
        if (lines.size() == mostLines)
            break;
        QStringList sources;
        for (qsizetype at = 0; at < clash.size() && at < kSourcesShown; ++at)
            sources << ShownPath(PathFromNative(items[clash[at]].job.source));
        QString line = Shown(PlanOf(items[clash.first()].job)) + QStringLiteral(": ") +
                       sources.join(QStringLiteral(", "));
        if (clash.size() > kSourcesShown)
            line += QStringLiteral(" and %1 more").arg(clash.size() - kSourcesShown);
        lines << line;
    }
    if (clashes.size() > mostLines)
        lines << QStringLiteral("and %1 more").arg(clashes.size() - mostLines);
    QString example;
    if (!clashes.isEmpty()) {
        // Each clash holds its first item plus at least one later item, so index 1 exists. The
        // example shows only the file name after the last slash.
        ConversionJob numbered = items[clashes.first()[1]].job;
        numbered.numbering += Numbering(2);
        example = Shown(PlanOf(numbered));
        example = example.mid(example.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return QStringLiteral(
               "Some files of this batch would be converted into files of the same name, and a later "
               "file would replace the output of an earlier one:\n\n%1\n\nDo you want to number "
               "the later files (\"%2\" ...), so that each file keeps its own output?\n\nYes: number "
               "the later files.\nNo: convert them anyway, one after the other, asking before an "
               "output is replaced.\nCancel: convert nothing.")
        .arg(lines.join(QLatin1Char('\n')), example);
}

QString MissingOutputFolder(const ConversionSettings& settings) {
    // Only when nFolder is 1 and a folder is set is the folder checked. It is returned when stat
    // fails or the path is not a folder.
    if (settings.nFolder != 1 || settings.strFolder.isEmpty())
        return {};
    struct stat st;
    if (::stat(NativePath(settings.strFolder).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return {};
    return settings.strFolder;
}

bool MakeFolder(const QString& folder, QString* why) {
    const int error = platform::MakeFolders(NativePath(folder));
    // why is filled only on failure and only when the caller passed one.
    if (error != 0 && why)
        *why = platform::ErrorText(error);
    return error == 0;
}
