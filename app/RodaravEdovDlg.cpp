#include "app/RodaravEdovDlg.h"

#include "about/AboutDlg.h"
#include "about/HtmlHelp.h"
#include "app/CommandLineRun.h"
#include "app/CommandUsage.h"
#include "app/OpenWith.h"
#include "core/Paths.h"
#include "engine/BatchRunner.h"
#include "engine/Conversion.h"
#include "engine/GhostscriptLocator.h"
#include "engine/OutputPlan.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"
#include "res/Resources.h"
#include "settings/ConversionSettings.h"
#include "settings/OptionDlg.h"
#include "widgets/UPDialog.h"

#include <QCoreApplication>
#include <QThread>

CRodaravEdovDlg::CRodaravEdovDlg(const QStringList& arguments, QWidget* parent)
    : CTBListGuiBaseDlg(parent), m_arguments(arguments) {}

bool CRodaravEdovDlg::OnInitDialog() {
    CTBListGuiBaseDlg::OnInitDialog();
    if (m_arguments.isEmpty()) {
        if (!m_filesToOpen.isEmpty())
            OnDropFiles(ExistingFiles(m_filesToOpen));
        return true;
    }
    // A command-line run converts its one file and ends the process here: the window is never
    // closed, so neither the settings nor the log's closing text are written.
    QStringList argv = m_arguments;
    argv.prepend(QCoreApplication::applicationFilePath());
    CommandLineWindow window;
    window.owner = this;
    window.showUsage = [](QObject* owner, const QString& text) {
        CCommandUsage::Show(qobject_cast<QWidget*>(owner), text);
    };
    window.showMinimised = [](QObject* owner) {
        // A window never shown is not minimised by showMinimized() on every window manager: it is
        // shown, then asked to be iconic.
        auto* const widget = qobject_cast<QWidget*>(owner);
        widget->show();
        widget->setWindowState(widget->windowState() | Qt::WindowMinimized);
    };
    EndProcess(RunCommandLineMode(argv, m_log, window));
}

int CRodaravEdovDlg::ConvertAll(UPWorkerData* context) {
    if (!EnsureGhostscript(this))
        return 0;
    if (m_fileList.empty())
        return 0;
    if (!OutputFolderReady())
        return 0;
    // The batch converts with the settings as they are when it starts.
    const ConversionSettings settings = g_settings;
    QList<BatchItem> items;
    std::vector<ListParams*> records;
    for (const auto& entry : m_fileList) {
        ListParams& record = *entry;
        items.append({WindowJob(NativePath(record.strFilePath), settings, NativePath(record.strAddedThrough)),
                      ShownPath(record.strFileName), record.nStatus.load() == STATUS_COMPLETED});
        records.push_back(&record);
    }
    if (!SettleOutputClashes(items))
        return 0;
    BatchRunner batch(items, this, m_log, settings.nFilesAtOnce);
    // The runner reports on this thread; the dialog shows progress only while it is there and the
    // batch is not stopping.
    connect(
        &batch, &BatchRunner::progressChanged, &batch,
        [context](int position) {
            if (context->hDlg.load() && !context->bTerminate.load())
                context->SendSetPos(position);
        },
        Qt::DirectConnection);
    connect(
        &batch, &BatchRunner::textChanged, &batch,
        [context](const QString& text) {
            if (context->hDlg.load() && !context->bTerminate.load())
                context->SendSetText(text);
        },
        Qt::DirectConnection);
    // Each row shows its end as it happens; the window's copy of the status is handed over, so
    // the rows never read a record the batch writes.
    const auto ended = [this](ListParams* record, int status, const QString& reason) {
        record->nStatus.store(status);
        QMetaObject::invokeMethod(
            this, [this, record, status, reason] { OnFileEnded(record, status, reason); },
            Qt::QueuedConnection);
    };
    connect(
        &batch, &BatchRunner::fileConverted, &batch,
        [&records, ended](int index) { ended(records[std::size_t(index)], STATUS_COMPLETED, QString()); },
        Qt::DirectConnection);
    connect(
        &batch, &BatchRunner::fileFailed, &batch,
        [&records, ended](int index, const QString& reason) {
            ended(records[std::size_t(index)], STATUS_FAILED, reason);
        },
        Qt::DirectConnection);
    // A file whose run Cancel ended is ready to be converted again.
    connect(
        &batch, &BatchRunner::fileCancelled, &batch,
        [&records](int index) { records[std::size_t(index)]->nStatus.store(STATUS_READY); },
        Qt::DirectConnection);
    // Documents that need a password: the user is asked, and may skip one or all that remain.
    std::atomic<bool> skipAll{false};
    batch.SetPasswordSource([this, &skipAll](const QString& document,
                                             bool again) -> std::optional<QByteArray> {
        if (skipAll.load())
            return std::nullopt;
        const QString text = again ? QStringLiteral("The password did not work. Enter the password of %1:")
                                   : QStringLiteral("%1 is protected by a password. Enter its password:");
        QString secret;
        const int answer = platform::AskSecret(this, text.arg(document), res::AppTitle(), &secret);
        if (answer == platform::SECRET_SKIP_ALL)
            skipAll.store(true);
        if (answer != platform::SECRET_GIVEN)
            return std::nullopt;
        return secret.toUtf8();
    });
    batch.Run(context->bTerminate);
    if (settings.bExplorer)
        platform::ShellOpen(settings.strFolder);
    return 1;
}

bool CRodaravEdovDlg::OutputFolderReady() {
    const QString missing = MissingOutputFolder(g_settings);
    if (missing.isEmpty())
        return true;
    const QString title = res::AppTitle();
    const int answer = platform::MessageBox(this, MissingFolderQuestionText().arg(ShownPath(missing)), title,
                                            platform::MB_YESNOCANCEL | platform::MB_ICONWARNING);
    if (answer == platform::IDYES) {
        QString why;
        if (MakeFolder(missing, &why))
            return true;
        platform::MessageBox(this, FolderNotMadeText().arg(ShownPath(missing), why), title,
                             platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    if (answer != platform::IDNO)
        return false;
    // The Options dialog runs on the window's thread; the batch waits for it.
    if (QThread::currentThread() == thread())
        ShowOptionsDialog();
    else
        QMetaObject::invokeMethod(
            this, [this] { ShowOptionsDialog(); }, Qt::BlockingQueuedConnection);
    const QString still = MissingOutputFolder(g_settings);
    if (still.isEmpty())
        return true;
    platform::MessageBox(this, FolderStillMissingText().arg(ShownPath(still)), title,
                         platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

bool CRodaravEdovDlg::SettleOutputClashes(QList<BatchItem>& items) {
    const QList<OutputClash> clashes = FindOutputClashes(items);
    if (clashes.isEmpty())
        return true;
    switch (platform::MessageBox(this, OutputClashQuestion(items, clashes), res::AppTitle(),
                                 platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION)) {
    case platform::IDYES:
        NumberLaterFiles(items, clashes);
        return true;
    case platform::IDNO:
        KeepClashesApart(items, clashes);
        return true;
    default:
        return false;
    }
}

void CRodaravEdovDlg::ShowOptionsDialog() {
    COptionDlg dialog(this);
    dialog.DoModal();
}

void CRodaravEdovDlg::ShowAboutDialog() {
    CAboutDlg dialog(this);
    dialog.exec();
}

void CRodaravEdovDlg::OpenHelp() {
    ::OpenHelp();
}
