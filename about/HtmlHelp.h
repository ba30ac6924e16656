// The help viewer: shows topics of compiled help files in one help window per process, with the
// file's contents on the left and the topic on the right.
#pragma once

#include "about/ChmFile.h"

#include <QTextBrowser>
#include <QWidget>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

// Commands of HtmlHelp.
enum HtmlHelpCommand : unsigned {
    HH_DISPLAY_TOPIC = 0x0000,
    HH_CLOSE_ALL = 0x0012,
};

// HH_DISPLAY_TOPIC: shows the topic that location names, "<file>::/<topic>>window", where the
// topic and the window type (after '>') may be left out; the window's title, contents and default
// topic come from that window type of the file. Raises the help window and returns it, or null
// when the file cannot be read, in which case nothing is shown.
// HH_CLOSE_ALL: closes the help window; location is ignored and null is returned.
// The caller is not the help window's owner: it stays open when the caller closes.
QWidget* HtmlHelp(QWidget* caller, const QString& location, unsigned command);

// The help window while it is open, else null.
QWidget* HtmlHelpWindow();

// Shows the topics, pictures and style sheets of one help file. Links inside the file are
// followed; links to anything else are opened with the desktop.
class CChmBrowser : public QTextBrowser {
    Q_OBJECT
public:
    // Addresses of objects inside the help file: "chm:/overview.htm".
    static QUrl TopicUrl(const QString& objectPath);

    explicit CChmBrowser(const CChmFile& file, QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void OnAnchorClicked(const QUrl& url);

    const CChmFile& m_file;
};

class CHtmlHelpWindow : public QWidget {
    Q_OBJECT
public:
    CHtmlHelpWindow(std::unique_ptr<CChmFile> file, const QString& windowType);

    // Shows a topic of the file ("/overview.htm"); an empty topic shows the default one.
    void ShowTopic(const QString& topic);
    QString fileName() const { return m_file->path(); }
    QString windowType() const { return m_windowType; }
    CChmBrowser* browser() const { return m_browser; }

private:
    // Sizes and places the window wholly on the screen of the window in front: at wanted when
    // placed and it fits there, else in the middle, shrunk to the screen when it is larger.
    void PlaceOnScreen(const QRect& wanted, bool placed);
    void FillContents(const QString& contentsFile);
    void SelectContentsItem(const QUrl& url);

    std::unique_ptr<CChmFile> m_file;
    QString m_windowType;
    QString m_defaultTopic;
    QString m_homeTopic;
    QTreeWidget* m_contents = nullptr;
    CChmBrowser* m_browser = nullptr;
};
