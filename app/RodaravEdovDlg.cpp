#include "RodaravEdovDlg.h"

#include "AboutDlg.h"
#include "CommandLineRun.h"
#include "Conversion.h"
#include "ConversionSettings.h"
#include "GhostscriptLocator.h"
#include "HtmlHelp.h"
#include "OptionDlg.h"
#include "Paths.h"
#include "Shell.h"
#include "UPDialog.h"

#include <QCoreApplication>

CRodaravEdovDlg::CRodaravEdovDlg(const QStringList& arguments, QWidget* parent)
    : CTBListGuiBaseDlg(parent), m_arguments(arguments) {}

bool CRodaravEdovDlg::OnInitDialog() {
    CTBListGuiBaseDlg::OnInitDialog();
    if (m_arguments.isEmpty())
        return true;
    // A command-line run converts its one file and ends the process here: the window is never
    // closed, so neither the settings nor the log's closing text are written.
    QStringList argv = m_arguments;
    argv.prepend(QCoreApplication::applicationFilePath());
    EndProcess(RunCommandLineMode(argv, this, m_log));
}

int CRodaravEdovDlg::ConvertAll(UPWorkerData* context) {
    if (!EnsureGhostscript(this))
        return 0;
    const int n = int(m_fileList.size());
    if (n < 1)
        return 0;
    int i = 0;
    for (const auto& entry : m_fileList) {
        ListParams& record = *entry;
        ++i;
        // Once cancelled, the batch stops before the next file; the file in hand finished normally.
        if (context->bTerminate.load())
            break;
        const QString text = QStringLiteral("Current Converting ..") + record.strFileName;
        if (context->hDlg.load() && !context->bTerminate.load())
            context->SendSetPos(i * 100 / n);
        if (context->hDlg.load() && !context->bTerminate.load())
            context->SendSetText(text);
        if (record.nStatus.load() == STATUS_COMPLETED)
            continue;
        const QString input = record.strFilePath;
        QString output;
        OutputReplacement replacement;
        if (!PrepareOutputPath(output, input, this, &replacement))
            continue;
        const int formatCode = g_settings.nFileFormat + 1;
        const bool converted = ConvertFile(output, input, formatCode, &replacement);
        record.nStatus.store(converted ? STATUS_COMPLETED : STATUS_FAILED);
        m_log.Write(ResultLine(input, output, converted));
    }
    if (g_settings.bExplorer)
        platform::ShellOpen(g_settings.strFolder);
    return 1;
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
