// "Open with" from a file manager: the files a start is given for the window's list, and the way
// they reach a window that runs already. Windowless: a start that hands its files over loads no GUI
// library, nor Qt's network library (plain local sockets, so the program starts with Qt Core alone).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The environment variable that, set to exactly "1", makes the arguments files for the window's
// list instead of a command line (the desktop entry sets it).
inline constexpr char kOpenWithVariable[] = "RASTELLE_OPEN_WITH";
bool OpenWithAsked();

// The arguments as absolute paths: relative ones are taken against the working folder. Every byte of
// a name is kept.
QStringList AbsolutePaths(const QStringList& arguments);
// The paths that name a file that exists (not a folder), in their order.
QStringList ExistingFiles(const QStringList& paths);

// Where the running window listens: beside the single-instance lock, named after it.
QString OpenWithSocketPath();

// What a start sends: kOpenWithHeader, then each absolute path as the system's bytes ended by a NUL,
// then one more NUL. The window answers kOpenWithAcknowledgement once it has the files.
inline constexpr char kOpenWithHeader[] = "pixolve-open 1\n";
inline constexpr char kOpenWithAcknowledgement[] = "ok\n";
// What the window reads at most: a longer message, path or list is dropped unread.
inline constexpr qsizetype kOpenWithMaxPathBytes = 4096;
inline constexpr qsizetype kOpenWithMaxFiles = 65536;
inline constexpr qsizetype kOpenWithMaxMessageBytes = 8 * 1024 * 1024;

QByteArray EncodeOpenWith(const QStringList& paths);

// Takes a message in as its bytes arrive and tells as soon as it is complete or cannot be one.
class COpenWithReader {
public:
    enum class State { Incomplete, Complete, Broken };
    State Feed(const QByteArray& bytes);
    State state() const { return m_state; }
    // Once Complete: the paths, in their order.
    QStringList paths() const { return m_paths; }

private:
    State Scan();

    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes of m_buffer already taken into m_paths
    QStringList m_paths;
    State m_state = State::Incomplete;
};

// Hands paths to the window listening at socketPath and waits at most timeoutMs for its answer. True
// only once a window of the same user acknowledged them; false when none answers (no socket, a stale
// one, another user's, or no acknowledgement in time).
bool SendToRunningWindow(const QString& socketPath, const QStringList& paths, int timeoutMs = 10000);
