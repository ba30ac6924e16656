/*
 * Shows compiled help files in one process-wide help window. HtmlHelp splits the location and
 * opens the file into a new CChmFile. It reuses the existing window when that window shows the
 * same file and window type, and replaces it otherwise. CHtmlHelpWindow owns the file and builds a
 * toolbar, a contents tree from the file's site map, and a CChmBrowser that loads topics and
 * pictures from the file through the chm: scheme. Selecting a tree entry shows its topic, and each
 * change of topic selects the matching entry with the tree's signals blocked.
 */
#include "about/HtmlHelp.h"

#include "about/XHyperLink.h"
#include "core/Paths.h"
#include "platform/Prompt.h"
#include "res/Resources.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStringDecoder>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Addresses under this scheme are read from the help file; every other scheme is treated as
// external.
const QString kScheme = QStringLiteral("chm");
constexpr int kDefaultNavigationWidth = 240;
const QSize kDefaultWindowSize(800, 600);

// The QPointer goes null by itself when the window deletes itself on close.
QPointer<CHtmlHelpWindow> g_helpWindow;

// "<file>::/<topic>><window>" taken apart.
struct HelpLocation {
    QString file;
    QString topic;
    QString window;
};

// For example "help.chm::/overview.htm>Mainwin" gives file "help.chm", topic "/overview.htm" and
// window "Mainwin". Without "::" the whole rest is the file and the topic stays empty.
HelpLocation ParseLocation(QString location) {
    HelpLocation parts;
    const qsizetype separator = location.indexOf(QStringLiteral("::"));
    const qsizetype windowMark = location.lastIndexOf(QLatin1Char('>'));
    // A '>' that comes before "::" belongs to the file part and is not taken as a window mark.
    if (windowMark >= 0 && windowMark > separator) {
        parts.window = location.mid(windowMark + 1).trimmed();
        location.truncate(windowMark);
    }
    if (separator >= 0) {
        parts.file = location.left(separator);
        parts.topic = location.mid(separator + 2);
    } else {
        parts.file = location;
    }
    return parts;
}

QString ObjectPath(const QString& name) {
    // For example "overview.htm" becomes "/overview.htm"; names that already start with '/' are
    // unchanged.
    return name.startsWith(QLatin1Char('/')) ? name : QLatin1Char('/') + name;
}

// Text of the file's pages and lists, in the encoding they declare (UTF-8 when they declare none).
QString DecodeHtml(const QByteArray& data) {
    // encodingForHtml looks at a byte order mark or a declared charset.
    QStringDecoder decoder(QStringConverter::encodingForHtml(data).value_or(QStringConverter::Utf8));
    return decoder(data);
}

QString PlainText(const QString& html) {
    // Only text with entities goes through the HTML parser; other names are returned as they are.
    return html.contains(QLatin1Char('&')) ? QTextDocumentFragment::fromHtml(html).toPlainText() : html;
}

// The attributes of a tag, by lower-case name.
QHash<QString, QString> Attributes(const QString& tag) {
    // Only double-quoted values are matched. When a name repeats, the later value replaces the
    // earlier one in the hash.
    static const QRegularExpression attribute(QStringLiteral(R"((\w+)\s*=\s*"([^"]*)\")"));
    QHash<QString, QString> values;
    for (auto it = attribute.globalMatch(tag); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        values.insert(match.captured(1).toLower(), match.captured(2));
    }
    return values;
}

} // namespace

QUrl CChmBrowser::TopicUrl(const QString& objectPath) {
    return QUrl(kScheme + QLatin1Char(':') + ObjectPath(objectPath));
}

CChmBrowser::CChmBrowser(const CChmFile& file, QWidget* parent) : QTextBrowser(parent), m_file(file) {
    // With its own link handling turned off, every click goes through OnAnchorClicked.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &CChmBrowser::OnAnchorClicked);
}

QVariant CChmBrowser::loadResource(int type, const QUrl& name) {
    // Relative names in a topic resolve against the current page, so "img/a.png" on
    // "chm:/dir/t.htm" becomes "chm:/dir/img/a.png".
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (url.scheme() != kScheme)
        return {};
    const std::optional<QByteArray> data = m_file.Read(url.path());
    if (type == QTextDocument::HtmlResource) {
        // A missing topic shows a message page rather than a blank one; the path is escaped so it
        // displays as text.
        if (!data)
            return QStringLiteral("<p>This topic is not in the help file: %1</p>")
                .arg(url.path().toHtmlEscaped());
        return DecodeHtml(*data);
    }
    // Pictures and style sheets are passed on as raw bytes; a missing one gives a null variant.
    return data ? QVariant(*data) : QVariant();
}

void CChmBrowser::OnAnchorClicked(const QUrl& url) {
    if (url.scheme() == kScheme) {
        setSource(url);
        return;
    }
    // Addresses outside the file go to the desktop, which is not waited for; when nothing can
    // open them, the help window says so once that is known.
    const QString location = url.toString();
    // The callback can run after the browser is gone, so it is held through a QPointer.
    const QPointer<CChmBrowser> browser(this);
    CXHyperLink::OpenLinkTarget(location, false, [browser, location](int result) {
        // Results below 32 mean nothing could open the address.
        if (result < 32)
            platform::MessageBox(browser ? browser->window() : nullptr, UrlCannotBeOpenedText().arg(location),
                                 res::AppTitle(), platform::MB_OK | platform::MB_ICONQUESTION);
    });
}

CHtmlHelpWindow::CHtmlHelpWindow(std::unique_ptr<CChmFile> file, const QString& windowType)
    : QWidget(nullptr, Qt::Window), m_file(std::move(file)), m_windowType(windowType) {
    // Closing the window destroys it together with the CChmFile it owns.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("HtmlHelpWindow"));

    // An empty request falls back to the file's default window type. When both are empty, no type
    // is looked up.
    const QString typeName = windowType.isEmpty() ? m_file->DefaultWindow() : windowType;
    const std::optional<CChmFile::WindowType> type =
        typeName.isEmpty() ? std::nullopt : m_file->FindWindowType(typeName);
    // The title falls back from the type's caption to the file's title, then to the file's base
    // name, such as "help" for help.chm.
    QString title = type ? type->caption : QString();
    if (title.isEmpty())
        title = m_file->Title();
    if (title.isEmpty())
        title = QFileInfo(m_file->path()).completeBaseName();
    setWindowTitle(title);
    m_defaultTopic = type && !type->defaultFile.isEmpty() ? type->defaultFile : m_file->DefaultTopic();
    // Home falls back to the default topic, which itself comes from the type or from #SYSTEM.
    m_homeTopic = type && !type->homeFile.isEmpty() ? type->homeFile : m_defaultTopic;

    // The browser keeps a reference to the file rather than a copy.
    m_browser = new CChmBrowser(*m_file, this);
    m_browser->setObjectName(QStringLiteral("HelpTopic"));
    m_contents = new QTreeWidget(this);
    m_contents->setObjectName(QStringLiteral("HelpContents"));
    m_contents->setHeaderHidden(true);
    m_contents->setRootIsDecorated(true);

    auto* tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* back = tools->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"),
                                     m_browser, &QTextBrowser::backward);
    QAction* forward = tools->addAction(style()->standardIcon(QStyle::SP_ArrowForward),
                                        QStringLiteral("Forward"), m_browser, &QTextBrowser::forward);
    tools->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Home"), this,
                     [this] { ShowTopic(m_homeTopic); });
    // Back and Forward start disabled and then follow the browser's history signals.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_contents);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(splitter, 1);

    const QRect wanted =
        type && type->position.isValid() ? type->position : QRect(QPoint(), kDefaultWindowSize);
    // Only a valid position from the window type counts as a placement; otherwise the window is
    // 800×600 and centred.
    PlaceOnScreen(wanted, type && type->position.isValid());
    const int navigation =
        type && type->navigationWidth > 0 ? type->navigationWidth : kDefaultNavigationWidth;
    // For example, a width of 800 gives 240 for the contents and 560 for the topic.
    splitter->setSizes({navigation, width() - navigation});

    // The tree is filled before the selection handler is connected, so building it loads no
    // topics.
    FillContents(type && !type->contentsFile.isEmpty() ? type->contentsFile : m_file->ContentsFile());
    connect(m_contents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Entries without a Local value, such as headings, are selected without changing the
        // topic.
        if (item && !item->data(0, Qt::UserRole).toString().isEmpty())
            ShowTopic(item->data(0, Qt::UserRole).toString());
    });
    connect(m_browser, &QTextBrowser::sourceChanged, this, &CHtmlHelpWindow::SelectContentsItem);
}

void CHtmlHelpWindow::PlaceOnScreen(const QRect& wanted, bool placed) {
    // The screen of the window in front, where the request came from.
    QWidget* front = QApplication::activeWindow();
    // Falls back to the primary screen when no window is in front. With no screen at all, the
    // window is only resized.
    QScreen* screen = front && front->screen() ? front->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        resize(wanted.size());
        return;
    }
    const QRect area = screen->availableGeometry();
    // The frame the window system puts around the window, as far as it is known before the window
    // is shown: its own, or else the one around the window in front.
    create();
    // create() makes the native window now, so its frame margins can be asked for before it is
    // shown.
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (front) {
        const QRect outer = front->frameGeometry();
        const QRect inner = front->geometry();
        // The union of the margins keeps the larger value on each side.
        frame = frame | QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                 outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    // For example, an area of 1280×720 with a 16×39 frame limits the window to 1264×681, so
    // 800×600 is unchanged.
    const QSize size = wanted.size().boundedTo(area.size() - frameSize);
    resize(size);
    // Where the window type puts it when it fits there, else in the middle of the screen.
    QRect outer(wanted.topLeft(), size + frameSize);
    // The rectangle includes the frame, so the whole frame must fit inside the area, or the window
    // is centred.
    if (!placed || !area.contains(outer))
        outer.moveCenter(area.center());
    move(outer.topLeft());
}

void CHtmlHelpWindow::ShowTopic(const QString& topic) {
    m_browser->setSource(CChmBrowser::TopicUrl(topic.isEmpty() ? m_defaultTopic : topic));
}

void CHtmlHelpWindow::FillContents(const QString& contentsFile) {
    const std::optional<QByteArray> data =
        contentsFile.isEmpty() ? std::nullopt : m_file->Read(ObjectPath(contentsFile));
    // With no contents file, or one that cannot be read, the tree is hidden and only the topic
    // shows.
    if (!data) {
        m_contents->hide();
        return;
    }
    // A site map: nested lists whose entries are objects of type "text/sitemap" with the
    // parameters Name and Local.
    static const QRegularExpression token(QStringLiteral(R"(<\s*(/?)\s*(ul|object|param)\b([^>]*)>)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Each open list records the item it belongs to.
    QList<QTreeWidgetItem*> lists; // the item each open list belongs to, null at the top
    QTreeWidgetItem* last = nullptr;
    bool inEntry = false;
    QString name;
    QString local;
    for (auto it = token.globalMatch(DecodeHtml(*data)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const bool closing = !match.captured(1).isEmpty();
        const QString tag = match.captured(2).toLower();
        const QHash<QString, QString> attributes = Attributes(match.captured(3));
        if (tag == QLatin1String("ul")) {
            // An opening <ul> pushes the last entry, so the entries inside it become that entry's
            // children. A closing </ul> pops it back. Extra closing tags are ignored.
            if (!closing)
                lists.append(last);
            else if (!lists.isEmpty())
                last = lists.takeLast();
        } else if (tag == QLatin1String("object")) {
            if (!closing) {
                // Objects of any other type are ignored: their params are skipped and they add no
                // entry.
                inEntry = attributes.value(QStringLiteral("type"))
                              .compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0;
                name.clear();
                local.clear();
            } else if (inEntry) {
                QTreeWidgetItem* list = lists.isEmpty() ? nullptr : lists.last();
                // The entry goes under the item that owns the innermost open list, or at the top
                // level when no list is open.
                last = list ? new QTreeWidgetItem(list) : new QTreeWidgetItem(m_contents);
                last->setText(0, PlainText(name));
                last->setData(0, Qt::UserRole, local);
                inEntry = false;
            }
        } else if (inEntry) {
            // Params outside a sitemap entry are ignored; parameter names match without regard to
            // case.
            const QString parameter = attributes.value(QStringLiteral("name"));
            if (parameter.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                name = attributes.value(QStringLiteral("value"));
            else if (parameter.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
                local = attributes.value(QStringLiteral("value"));
        }
    }
    m_contents->expandAll();
}

void CHtmlHelpWindow::SelectContentsItem(const QUrl& url) {
    // The entry of exactly that address, else the entry of its page.
    const QUrl page = url.adjusted(QUrl::RemoveFragment);
    QTreeWidgetItem* pageEntry = nullptr;
    QTreeWidgetItem* exact = nullptr;
    for (QTreeWidgetItemIterator it(m_contents); *it && !exact; ++it) {
        const QUrl entry = CChmBrowser::TopicUrl((*it)->data(0, Qt::UserRole).toString());
        if (entry == url)
            exact = *it;
        else if (!pageEntry && entry == page)
            pageEntry = *it;
    }
    // With signals blocked, selecting the entry does not call ShowTopic and reload the page, which
    // would lose the fragment.
    const QSignalBlocker quiet(m_contents);
    // When no entry matches, the selection is cleared.
    m_contents->setCurrentItem(exact ? exact : pageEntry);
}

QWidget* HtmlHelp(QWidget* caller, const QString& location, unsigned command) {
    // The help window belongs to the desktop, not to the caller.
    Q_UNUSED(caller);
    if (command == HH_CLOSE_ALL) {
        // Deleting through a null QPointer does nothing.
        delete g_helpWindow.data();
        return nullptr;
    }
    // Any other command does nothing and returns null.
    if (command != HH_DISPLAY_TOPIC)
        return nullptr;
    const HelpLocation where = ParseLocation(location);
    auto file = std::make_unique<CChmFile>();
    // The file is opened before the comparison. A failed open leaves any existing window
    // unchanged.
    if (!file->Open(where.file))
        return nullptr;
    // The window is reused only when both the path and the window type (compared without regard to
    // case) match. When it is reused, the newly opened file is discarded at the end of this call.
    if (!g_helpWindow || g_helpWindow->fileName() != file->path() ||
        g_helpWindow->windowType().compare(where.window, Qt::CaseInsensitive) != 0) {
        delete g_helpWindow.data();
        g_helpWindow = new CHtmlHelpWindow(std::move(file), where.window);
    }
    g_helpWindow->ShowTopic(where.topic);
    // In front of every other window and with the keyboard, also when it was minimised.
    g_helpWindow->setWindowState(g_helpWindow->windowState() & ~Qt::WindowMinimized);
    g_helpWindow->show();
    g_helpWindow->raise();
    g_helpWindow->activateWindow();
    return g_helpWindow;
}

QWidget* HtmlHelpWindow() {
    return g_helpWindow.data();
}
