#include "widgets/UPDialog.h"

#include "platform/DialogUnits.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

void UPWorkerData::SendSetPos(int position) {
    if (CUPDialog* dialog = hDlg.load())
        QMetaObject::invokeMethod(
            dialog, [dialog, position] { dialog->SetPos(position); }, Qt::BlockingQueuedConnection);
}

void UPWorkerData::SendSetText(const QString& text) {
    if (CUPDialog* dialog = hDlg.load())
        QMetaObject::invokeMethod(
            dialog, [dialog, text] { dialog->SetText(text); }, Qt::BlockingQueuedConnection);
}

void UPWorkerData::PostEnd(int result) {
    if (CUPDialog* dialog = hDlg.load())
        QMetaObject::invokeMethod(
            dialog, [dialog, result] { dialog->End(result); }, Qt::QueuedConnection);
}

CUPDialog::CUPDialog(QWidget* parent, std::function<bool(UPWorkerData*)> work)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) {
    worker.pfnWork = std::move(work);
    // Blocks its owner window only; other windows of the program, such as help, stay usable.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Converting ..."));
    const platform::DialogUnits units(font());
    setFixedSize(units.X(286), units.Y(73));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QString::number(nProgressId));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    // The bar keeps a dialog's usual margin of 7 units from both sides.
    m_progress->setGeometry(units.Rect(7, 28, 272, 15));
    m_text = new QLabel(QStringLiteral("Static"), this);
    m_text->setObjectName(QString::number(nTextId));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setGeometry(units.Rect(15, 7, 255, 11));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QString::number(nCancelId));
    m_cancel->setAutoDefault(false);
    m_cancel->setGeometry(units.Rect(117, 50, 50, 14));
    connect(m_cancel, &QPushButton::clicked, this, &CUPDialog::Terminate);
}

CUPDialog::~CUPDialog() {
    StopWorker();
}

int CUPDialog::DoModal() {
    StopWorker();
    m_ended = false;
    m_terminating = false;
    m_pendingResult = 0;
    if (!bAllowCancel)
        DisableCancel();
    SetText(QString());
    SetPos(0);
    setWindowTitle(szTitle.left(255));
    worker.hDlg.store(this);
    m_thread = QThread::create(&CUPDialog::UPWorkerProc, &worker);
    if (!m_thread)
        return kNoThread;
    connect(m_thread, &QThread::finished, this, &CUPDialog::OnWorkerEnded, Qt::QueuedConnection);
    m_thread->start();
    if (!m_thread->isRunning() && !m_thread->isFinished()) {
        delete m_thread;
        m_thread = nullptr;
        return kNoThread;
    }
    return exec();
}

void CUPDialog::UPWorkerProc(UPWorkerData* data) {
    const bool terminated = data->bTerminate.load();
    data->bRunning.store(true);
    int result = kWorkerFailed;
    if (!terminated)
        result = data->pfnWork && data->pfnWork(data) ? kWorkerSucceeded : kWorkerFailed;
    data->bRunning.store(false);
    if (!data->bTerminate.load())
        data->PostEnd(result);
}

void CUPDialog::StopWorker() {
    worker.bTerminate.store(true);
    if (m_thread) {
        // The worker may be waiting for the GUI (a progress report or a question), so the GUI
        // goes on processing events until the thread has ended; it is never killed.
        if (!m_thread->isFinished()) {
            QEventLoop loop;
            connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
            if (!m_thread->isFinished())
                loop.exec();
        }
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    worker.bRunning.store(false);
    worker.bTerminate.store(false);
    worker.hDlg.store(nullptr);
}

void CUPDialog::DisableCancel() {
    m_cancel->setEnabled(false);
}

void CUPDialog::EnableCancel() {
    m_cancel->setEnabled(true);
}

void CUPDialog::End(int result) {
    if (m_ended)
        return;
    // Until the worker thread has ended, the window behind must not act on the records it uses.
    if (!WorkerEnded()) {
        m_pendingResult = result;
        return;
    }
    m_ended = true;
    done(result);
}

bool CUPDialog::WorkerEnded() const {
    return !m_thread || m_thread->isFinished();
}

void CUPDialog::OnWorkerEnded() {
    if (m_terminating)
        End(kCancelled);
    else if (m_pendingResult)
        End(m_pendingResult);
}

void CUPDialog::SetPos(int position) {
    m_progress->setValue(position);
    emit progressChanged(position);
}

void CUPDialog::SetText(const QString& text) {
    m_text->setText(text);
    emit textChanged(text);
}

void CUPDialog::Terminate() {
    if (m_terminating || m_ended)
        return;
    m_terminating = true;
    worker.bTerminate.store(true);
    SetText(QStringLiteral("Termination Initiated.."));
    DisableCancel();
    if (WorkerEnded()) {
        End(kCancelled);
        return;
    }
    // Waits without blocking the window; the dialog ends when the worker thread has ended. The
    // worker sees the request at once: it starts no further file and ends the runs in hand (a
    // question open on its behalf is answered first).
    QTimer::singleShot(nTerminateWaitMs, this, &CUPDialog::AfterTerminateWait);
}

void CUPDialog::AfterTerminateWait() {
    if (!m_ended && !WorkerEnded())
        SetText(QStringLiteral("Termination Complete ..Shutting Down !!"));
}

void CUPDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (m_cancel->isEnabled())
        Terminate();
}

void CUPDialog::reject() {
    if (m_cancel->isEnabled())
        Terminate();
}
