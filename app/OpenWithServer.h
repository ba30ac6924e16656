// The running window's side of "Open with": a local socket that later starts of the program hand
// their files to.
#pragma once

#include "app/OpenWith.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include <sys/types.h>

class CTBListGuiBaseDlg;
class QSocketNotifier;
class QTimer;

class COpenWithServer : public QObject {
    Q_OBJECT
public:
    explicit COpenWithServer(QObject* parent = nullptr);
    ~COpenWithServer() override;

    // Listens at path (mode 0600), replacing a socket left there by a window that has gone. Only the
    // holder of the single-instance lock listens. False, with why in errorText(), when it cannot.
    bool Listen(const QString& path);
    QString errorText() const { return m_errorText; }

    // How long a client may take to send its whole message before it is dropped.
    static constexpr int kClientDeadlineMs = 5000;
    void SetClientDeadline(int ms) { m_clientDeadlineMs = ms; }
    // Clients served at once; more are turned away.
    static constexpr int kMaxClients = 16;

    // A server for window, listening where later starts look: the files they hand over go into the
    // window's list (at once, or when its batch has ended; missing ones are left out) and the window
    // comes to the front. Null when it cannot listen; the window works on without it.
    static COpenWithServer* ServeWindow(CTBListGuiBaseDlg* window);

signals:
    // A client of this user sent a whole message and has been answered.
    void filesArrived(const QStringList& paths);

private:
    struct Client {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QTimer* deadline = nullptr;
        COpenWithReader reader;
    };

    void Accept();
    void ReadFrom(Client* client);
    void Drop(Client* client);

    int m_fd = -1;
    QByteArray m_path; // as the system's bytes
    ino_t m_inode = 0; // of the socket file this server made
    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::unique_ptr<Client>> m_clients;
    QString m_errorText;
    int m_clientDeadlineMs = kClientDeadlineMs;
};
