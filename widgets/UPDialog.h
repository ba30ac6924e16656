// The progress dialog of a batch: it starts one worker thread, shows the progress the worker
// reports and turns Cancel and Close into a termination request.
#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>

class CUPDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

// What the worker thread gets: the dialog to report to, and the flags.
struct UPWorkerData {
    std::atomic<CUPDialog*> hDlg{nullptr};
    std::atomic<bool> bRunning{false};
    std::atomic<bool> bTerminate{false};
    std::function<bool(UPWorkerData*)> pfnWork;

    // Reports from the worker: progress and text wait until the dialog has shown them; the end is posted.
    void SendSetPos(int position);
    void SendSetText(const QString& text);
    void PostEnd(int result);
};

class CUPDialog : public QDialog {
    Q_OBJECT
public:
    // Results of DoModal.
    static constexpr int kWorkerSucceeded = 1;
    static constexpr int kWorkerFailed = 2;
    static constexpr int kNoThread = 3;
    static constexpr int kCancelled = 0x10002;

    // work runs on the worker thread with the progress record.
    CUPDialog(QWidget* parent, std::function<bool(UPWorkerData*)> work);
    ~CUPDialog() override;

    // Runs the dialog and its worker; returns one of the results above. The dialog ends only once
    // the worker thread has ended: after a cancel it stays, saying that it is shutting down.
    int DoModal();
    // Asks the worker to stop and waits until its thread has ended; the GUI keeps running meanwhile.
    void StopWorker();

    // The dialog's messages. End takes effect once the worker thread has ended.
    void DisableCancel();
    void EnableCancel();
    void End(int result);
    void SetPos(int position);
    void SetText(const QString& text);
    void Terminate();

    int nTextId = 1015;
    int nProgressId = 1014;
    int nCancelId = 2;
    int nTerminateWaitMs = 500;
    bool bAllowCancel = true;
    QString szTitle = QStringLiteral("Converting ..");
    UPWorkerData worker;

signals:
    void progressChanged(int position);
    void textChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    static void UPWorkerProc(UPWorkerData* data);
    void AfterTerminateWait();
    void OnWorkerEnded();
    bool WorkerEnded() const;

    QProgressBar* m_progress;
    QLabel* m_text;
    QPushButton* m_cancel;
    QThread* m_thread = nullptr;
    bool m_ended = false;
    bool m_terminating = false;
    // The result the dialog ends with once the worker thread has ended; 0 while none is asked.
    int m_pendingResult = 0;
};
