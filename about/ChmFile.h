// Reading Compiled HTML Help (.chm) files: their topics, pictures and the data that describes
// them (title, default topic, contents file, window types).
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <optional>

struct chmFile;

class CChmFile {
public:
    // A window type of the help file: the name a help request gives after '>', the window's title,
    // its files and its place on the screen.
    struct WindowType {
        QString name;
        QString caption;
        QString contentsFile;
        QString indexFile;
        QString defaultFile;
        QString homeFile;
        QRect position; // empty when the file gives none
        int navigationWidth = 0;
    };

    CChmFile() = default;
    ~CChmFile();
    CChmFile(const CChmFile&) = delete;
    CChmFile& operator=(const CChmFile&) = delete;

    // False when the file is missing or is not a help file.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    QString path() const { return m_path; }

    // The content of an object of the file, such as "/overview.htm"; nothing when it is missing.
    std::optional<QByteArray> Read(const QString& objectPath) const;
    bool Contains(const QString& objectPath) const;

    // From the file's system data: the title, the default topic, the contents file and the name
    // of the default window type; empty when not given.
    QString Title() const { return m_title; }
    QString DefaultTopic() const { return m_defaultTopic; }
    QString ContentsFile() const { return m_contentsFile; }
    QString DefaultWindow() const { return m_defaultWindow; }
    // The window type of that name, compared without regard to case.
    std::optional<WindowType> FindWindowType(const QString& name) const;

private:
    void ReadSystemData();

    chmFile* m_file = nullptr;
    QString m_path;
    QString m_title;
    QString m_defaultTopic;
    QString m_contentsFile;
    QString m_defaultWindow;
};
