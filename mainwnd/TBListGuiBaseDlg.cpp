/*
 * Runs the main window: a toolbar, a table of listed files and a three-pane status bar, with the
 * records held in m_fileList and shown through m_listModel. Files come in through the add dialogs,
 * a folder walk, drops or AddFilesWhenFree. Each path passes the type and duplicate tests before
 * AppendRecord, and each add or removal ends in RefreshList, which rebuilds the rows and the
 * counts. OnConvert sets m_bConverting for the length of a batch, which refuses commands, sorting,
 * drops and the list menu, and each file's end is reported through OnFileEnded. The window is
 * shown through DoModal, which runs OnInitDialog first.
 */
#include "mainwnd/TBListGuiBaseDlg.h"

#include "core/Paths.h"
#include "mainwnd/FileListModel.h"
#include "platform/DialogUnits.h"
#include "platform/Prompt.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"
#include "settings/ConversionSettings.h"
#include "widgets/FolderDialog.h"
#include "widgets/UPDialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

using namespace platform;

namespace {

// One toolbar entry; an entry with command 0 is a separator, and its other fields are unused.
struct ToolbarButton {
    int command; // 0: separator
    const char* text;
    int image;
    const char* keys;   // the command's shortcut
    const char* spoken; // the name a screen reader says
};

// The order here is the buttons' order on the toolbar and, through SetUpKeyboard, their Tab order;
// image is an index passed to res::ToolbarImage.
const ToolbarButton kToolbar[] = {
    {res::ID_ADD_FILES, "+ Files", 44, "Ctrl+O", "Add files"},
    {res::ID_ADD_FOLDER, "+ Folder", 49, "Ctrl+Shift+O", "Add a folder"},
    {res::ID_CONVERT, "Convert", 24, "F5", "Convert"},
    {0, nullptr, 0, nullptr, nullptr},
    {res::ID_OPTIONS, "Options", 34, "Ctrl+P", "Options"},
    {res::ID_LOG, "Log", 57, "Ctrl+L", "Open the log folder"},
    {0, nullptr, 0, nullptr, nullptr},
    {res::ID_HELP, "Help", 5, "F1", "Help"},
    {res::ID_ABOUT, "About", 61, "Ctrl+I", "About"},
    {0, nullptr, 0, nullptr, nullptr},
    {res::ID_EXIT, "Exit", 45, "Ctrl+Q", "Exit"},
};

// Toolbar buttons are 40 pixels high.
constexpr int kButtonSize = 40;

// Tooltips are cut to 79 characters.
QString TooltipFor(int command) {
    return res::LoadString(command).left(79);
}

// Wayland places windows itself: a kept position is neither used nor stored there.
bool PlacesWindowsItself() {
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

} // namespace

CTBListGuiBaseDlg::CTBListGuiBaseDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint) {
    // Dialog template IDD_MAIN.
    setObjectName(QString::number(res::IDD_MAIN));
    setWindowTitle(QStringLiteral("RodaravEdov"));
    m_hIcon = res::LoadIcon(res::IDR_MAINFRAME);
    const DialogUnits units(font());
    // Opens at the size of its template; it can be made smaller down to where the toolbar fits.
    resize(units.X(414), units.Y(262));
    setMinimumSize(units.X(300), units.Y(120));
    setSizeGripEnabled(true);
    // The model is created before the view so that setModel below has it; both are children of the
    // window.
    m_listModel = new CFileListModel(this);
    m_listCtrl = new QTableView(this);
    m_listCtrl->setObjectName(QString::number(res::IDC_FILELIST));
    m_listCtrl->setModel(m_listModel);
    m_listCtrl->setGeometry(units.Rect(7, 65, 353, 85));
    // Installed on the application, so key events for every widget reach eventFilter, which
    // swallows Return, Enter and Escape inside this window.
    qApp->installEventFilter(this);
}

CTBListGuiBaseDlg::~CTBListGuiBaseDlg() {
    qApp->removeEventFilter(this);
    // The rows are emptied before the records are freed, so the model holds no pointer to a freed
    // record.
    m_listModel->Rebuild(CFileList());
    m_fileList.Clear();
}

int CTBListGuiBaseDlg::DoModal() {
    // Builds the toolbar, the status bar and the list settings before exec shows the window.
    OnInitDialog();
    setWindowModality(Qt::WindowModal);
    return exec();
}

bool CTBListGuiBaseDlg::OnInitDialog() {
    setWindowIcon(m_hIcon);
    // The toolbar must exist before SetUpKeyboard, which chains its buttons in the Tab order. The
    // status bar must exist before pane 0's text is set and before RefreshList fills the counts.
    CreateToolBar();
    CreateStatusBar();
    m_panes[0]->setText(res::LoadString(res::IDS_COPYRIGHT));

    // Points the log at the file for the current date; Reopen keeps the file if it is already the
    // one in use.
    m_log.Reopen(CActivityLog::DailyPath(QDate::currentDate()));

    SetUpList();
    SetUpKeyboard();
    // The kept size is applied before LayOut, so the first layout uses it.
    RestoreGeometry();
    LayOut();
    RefreshList();

    setWindowTitle(res::AppTitle());
    setAcceptDrops(true);
    return true;
}

// The toolbar: text under 16 x 16 pictures, a tooltip from the string table per button.
void CTBListGuiBaseDlg::CreateToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QString::number(res::AFX_IDW_TOOLBAR));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setAccessibleName(QStringLiteral("Toolbar"));
    m_toolBar->setContentsMargins(0, 0, 0, 0);
    m_toolBar->layout()->setContentsMargins(1, 1, 1, 1);
    m_toolBar->layout()->setSpacing(0);
    // Each entry that is not a separator gets an action whose object name is its command id and
    // whose trigger calls OnCommand with that id.
    for (const ToolbarButton& button : kToolbar) {
        if (!button.command) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action =
            m_toolBar->addAction(QIcon(res::ToolbarImage(button.image)), QString::fromLatin1(button.text));
        action->setObjectName(QString::number(button.command));
        action->setToolTip(TooltipFor(button.command));
        // The shortcut has the default window context, so it fires wherever the focus is in this
        // window.
        action->setShortcut(QKeySequence(QString::fromLatin1(button.keys)));
        // The tooltip keeps its text; the key is shown in the help.
        action->setShortcutVisibleInContextMenu(false);
        QWidget* control = m_toolBar->widgetForAction(action);
        // Buttons take focus from Tab but not from a click, so a click leaves the focus where it
        // was.
        control->setFocusPolicy(Qt::TabFocus);
        control->setAccessibleName(QString::fromLatin1(button.spoken));
        control->setAccessibleDescription(action->toolTip());
        control->setObjectName(QString::number(button.command));
        control->setMinimumWidth(40);
        control->setFixedHeight(kButtonSize);
        const int command = button.command;
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
}

// The status bar: the copyright notice, the number of files, the number converted.
void CTBListGuiBaseDlg::CreateStatusBar() {
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QString::number(res::AFX_IDW_STATUS_BAR));
    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->setMinimumHeight(23);
    m_statusBar->setAccessibleName(QStringLiteral("Status"));
    const int indicators[3] = {res::IDS_COPYRIGHT, res::IDS_FILES_PANE, res::IDS_CONVERTED_PANE};
    for (int i = 0; i < 3; ++i) {
        const QString indicator = res::LoadString(indicators[i]);
        m_panes[i] = new QLabel(indicator, m_statusBar);
        m_panes[i]->setObjectName(QString::number(indicators[i]));
        static const char* const spoken[3] = {"Copyright", "Files listed", "Files converted"};
        m_panes[i]->setAccessibleName(QString::fromLatin1(spoken[i]));
        // Each pane is at least as wide as its string-table text plus 8 pixels.
        m_panes[i]->setMinimumWidth(m_panes[i]->fontMetrics().horizontalAdvance(indicator) + 8);
        // Pane 0 stretches with factor 1 on the left; panes 1 and 2 are permanent and stay at the
        // right edge.
        if (i == 0)
            m_statusBar->addWidget(m_panes[i], 1);
        else
            m_statusBar->addPermanentWidget(m_panes[i]);
    }
}

// The list: full-row select, grid lines, four left-aligned columns, between the two bars.
void CTBListGuiBaseDlg::SetUpList() {
    m_listCtrl->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listCtrl->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listCtrl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listCtrl->setShowGrid(true);
    m_listCtrl->setWordWrap(false);
    m_listCtrl->verticalHeader()->hide();
    m_listCtrl->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_listCtrl->verticalHeader()->setDefaultSectionSize(m_listCtrl->fontMetrics().height() + 4);
    m_listCtrl->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_listCtrl->horizontalHeader()->setHighlightSections(false);
    m_listCtrl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listCtrl, &QWidget::customContextMenuRequested, this, &CTBListGuiBaseDlg::ShowListMenu);
    m_listCtrl->setAccessibleName(QStringLiteral("PDF files"));
    m_listCtrl->setFocusPolicy(Qt::StrongFocus);
    // A click on a column's header sorts the rows by it; a second click turns the order round.
    QHeaderView* header = m_listCtrl->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Column -1 means no column shows the indicator at first, so the rows start in the order they
    // were added.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // A click on a header changes the indicator and so calls SortBy with the column and the order.
    connect(header, &QHeaderView::sortIndicatorChanged, this, &CTBListGuiBaseDlg::SortBy);
    // A column the user sizes keeps its share of the width from then on.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        // Widths that LayOut sets itself are not taken as the user's.
        if (m_layingOut)
            return;
        // At least 1, so the share never divides by zero; a 300-pixel column in a 600-pixel list
        // keeps 0.5.
        const int width = std::max(1, m_listCtrl->width());
        for (int column = 0; column < 4; ++column)
            m_columnShares[column] = double(m_listCtrl->columnWidth(column)) / width;
        m_columnsSized = true;
    });
}

void CTBListGuiBaseDlg::SetUpKeyboard() {
    // Delete removes the selected rows; Shift+F10 and the menu key open the list's menu.
    auto* remove = new QAction(QStringLiteral("Remove File"), this);
    remove->setObjectName(QStringLiteral("remove-key"));
    remove->setShortcut(QKeySequence::Delete);
    connect(remove, &QAction::triggered, this, [this] { OnCommand(res::ID_MENU_REMOVE_FILE); });
    // Added to the window, so the key works wherever the focus is inside it.
    addAction(remove);
    auto* menu = new QAction(QStringLiteral("File Menu"), this);
    menu->setObjectName(QStringLiteral("menu-key"));
    menu->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    connect(menu, &QAction::triggered, this, [this] {
        if (m_bConverting)
            return;
        const QModelIndex current = m_listCtrl->currentIndex();
        const QRect cell = current.isValid() ? m_listCtrl->visualRect(current) : QRect();
        m_listCtrl->setFocus(Qt::ShortcutFocusReason);
        // The menu opens at the centre of the current cell, or 8 pixels in from the list's
        // top-left corner when there is none; both are viewport coordinates, as ShowListMenu
        // expects.
        ShowListMenu(cell.isValid() ? cell.center() : QPoint(8, 8));
    });
    addAction(menu);
    // Tab goes along the toolbar's buttons, then to the list.
    QWidget* previous = nullptr;
    for (QAction* action : m_toolBar->actions()) {
        // Separators have no widget and are skipped, so Tab goes straight from button to button.
        QWidget* control = action->isSeparator() ? nullptr : m_toolBar->widgetForAction(action);
        if (!control)
            continue;
        if (previous)
            setTabOrder(previous, control);
        previous = control;
    }
    if (previous)
        setTabOrder(previous, m_listCtrl);
}

void CTBListGuiBaseDlg::LayOut() {
    if (!m_toolBar || !m_statusBar)
        return;
    // The flag stays set while the column widths change, so the sectionResized handler does not
    // record them.
    m_layingOut = true;
    // The toolbar across the top, the status bar across the bottom; the list between them starts
    // at y 42, right under the toolbar's 40-pixel buttons.
    const int width = this->width();
    m_toolBar->setGeometry(0, 0, width, kButtonSize + 2);
    const int statusHeight = std::max(23, m_statusBar->sizeHint().height());
    m_statusBar->setGeometry(0, height() - statusHeight, width, statusHeight);
    // The list fills from y 42 down to 25 pixels above the bottom, 4 pixels in from the left.
    m_listCtrl->setGeometry(4, 42, width - 4, height() - 67);
    // The columns: a sixth, a half, a sixth and a sixth and ten pixels of the window's width, or
    // the shares the user gave them.
    const int columnWidths[4] = {width / 6, width / 2, width / 6, width / 6 + 10};
    for (int column = 0; column < 4; ++column) {
        m_listCtrl->setColumnWidth(column, m_columnsSized
                                               ? int(m_columnShares[column] * m_listCtrl->width() + 0.5)
                                               : columnWidths[column]);
    }
    m_layingOut = false;
}

void CTBListGuiBaseDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOut();
}

void CTBListGuiBaseDlg::SortBy(int column, Qt::SortOrder order) {
    // The column is -1 when no column is indicated; nothing is sorted while a batch runs.
    if (column < 0 || m_bConverting)
        return;
    m_fileList.Sort(column, order == Qt::AscendingOrder);
    // The rows keep the old order until this rebuild.
    RefreshList();
}

void CTBListGuiBaseDlg::RestoreGeometry() {
    const ConversionSettings& kept = g_settings;
    // A kept width or height of zero or less means no size was stored, and the template size
    // stays.
    if (kept.nWindowWidth > 0 && kept.nWindowHeight > 0) {
        QSize size(kept.nWindowWidth, kept.nWindowHeight);
        // A window kept on a larger screen than this one fits into this one.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableGeometry().size());
        resize(size.expandedTo(minimumSize()));
    }
    // A kept place is used while a screen shows it.
    const QPoint place(kept.nWindowX, kept.nWindowY);
    // The point 40 pixels right and 20 down from the kept corner must lie on a screen, so a window
    // kept on a screen that is now gone opens where the system puts it.
    if (kept.nWindowX != kNoWindowPosition && kept.nWindowY != kNoWindowPosition && !PlacesWindowsItself() &&
        QGuiApplication::screenAt(place + QPoint(40, 20)))
        move(place);
    if (kept.bWindowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void CTBListGuiBaseDlg::StoreGeometry() {
    // A maximised window keeps the size it had before it was maximised.
    const bool maximised = isMaximized();
    // normalGeometry gives the size from before maximising; an invalid rectangle stores no size.
    const QRect normal = maximised ? normalGeometry() : geometry();
    if (normal.isValid()) {
        g_settings.nWindowWidth = normal.width();
        g_settings.nWindowHeight = normal.height();
    }
    g_settings.bWindowMaximized = maximised ? 1 : 0;
    // The place is kept only for a window that is not maximised, on a system that lets programs
    // place windows.
    if (!PlacesWindowsItself() && !maximised) {
        g_settings.nWindowX = pos().x();
        g_settings.nWindowY = pos().y();
    }
}

void CTBListGuiBaseDlg::done(int result) {
    // A window that is not visible stores nothing, so its geometry does not overwrite the kept
    // values.
    if (isVisible())
        StoreGeometry();
    QDialog::done(result);
}

void CTBListGuiBaseDlg::OnCommand(int id) {
    // Every command is ignored while a batch runs, Exit included.
    if (m_bConverting)
        return;
    switch (id) {
    case res::ID_ADD_FILES:
    case res::ID_MENU_ADD_FILE:
        OnAddFiles();
        break;
    case res::ID_ADD_FOLDER:
        OnAddFolder();
        break;
    case res::ID_CONVERT:
        OnConvert();
        break;
    case res::ID_OPTIONS:
        ShowOptionsDialog();
        break;
    case res::ID_LOG:
        OnLog();
        break;
    case res::ID_HELP:
        OpenHelp();
        break;
    case res::ID_ABOUT:
        ShowAboutDialog();
        break;
    case res::ID_EXIT:
        OnOK();
        break;
    case res::ID_MENU_REMOVE_FILE:
        OnRemoveFiles();
        break;
    default:
        break;
    }
}

void CTBListGuiBaseDlg::OnSysCommand(int id) {
    // The low four bits of the id are masked off before the comparison.
    if ((id & 0xFFF0) == res::IDM_ABOUTBOX)
        ShowAboutDialog();
}

int CTBListGuiBaseDlg::ConvertAll(UPWorkerData*) {
    // Returns 1, which the worker function in OnConvert reads as success.
    return 1;
}

void CTBListGuiBaseDlg::ShowOptionsDialog() {}

void CTBListGuiBaseDlg::ShowAboutDialog() {}

void CTBListGuiBaseDlg::OpenHelp() {}

bool CTBListGuiBaseDlg::ConfirmExit() {
    // Asked both for Exit and for the window's close button; only Yes closes the window.
    return MessageBox(this, QStringLiteral("Do you want to exit?"), res::AppTitle(), MB_YESNO) == IDYES;
}

void CTBListGuiBaseDlg::OnOK() {
    if (ConfirmExit())
        done(IDOK);
}

void CTBListGuiBaseDlg::closeEvent(QCloseEvent* event) {
    if (!ConfirmExit()) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    event->accept();
    // done stores the geometry and ends exec with IDCANCEL.
    done(IDCANCEL);
}

bool CTBListGuiBaseDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
        event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QWidget* widget = qobject_cast<QWidget*>(watched);
        // Return, Enter and Escape are swallowed for any widget of this window, so QDialog's
        // default button and its Escape-to-reject never close it; separate windows such as the
        // file dialog keep their keys.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && widget &&
            widget->window() == this)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

ListParams& CTBListGuiBaseDlg::AppendRecord(const QString& path) {
    struct stat st;
    // A path that stat fails on gets an empty size text and an nSize of -1.
    const bool known = ::stat(NativePath(path).constData(), &st) == 0;
    ListParams& record =
        m_fileList.Append(path, known ? FormatFileSize(std::uint64_t(st.st_size)) : QString());
    record.nSize = known ? std::int64_t(st.st_size) : -1;
    return record;
}

bool CTBListGuiBaseDlg::IsInList(const QString& path) const {
    return m_fileList.Contains(path);
}

bool CTBListGuiBaseDlg::AddFile(const QString& path, const QString& addedThrough) {
    // Returns false and leaves the list unchanged when the type is not accepted or the path is
    // listed already.
    if (!IsAcceptedFileType(path) || IsInList(path))
        return false;
    AppendRecord(path).strAddedThrough = addedThrough;
    return true;
}

void CTBListGuiBaseDlg::AddFolder(const QString& folder, bool recursive) {
    // The chosen folder is passed as root, so every file found, however deep, records that folder
    // in strAddedThrough.
    AddFolderBelow(folder, folder, recursive);
}

void CTBListGuiBaseDlg::AddFolderBelow(const QString& folder, const QString& root, bool recursive) {
    const QString base = AddTrailingSeparator(folder);
    // The names are read as the system has them, so that a name that is not UTF-8 is kept too.
    DIR* entries = ::opendir(NativePath(base).constData());
    if (!entries)
        return;
    // Entries come in the file system's order; a subfolder is finished before its parent goes on.
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString path = base + PathFromNative(name);
        struct stat target, own;
        const bool isDir =
            ::fstatat(::dirfd(entries), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        const bool isLink = ::fstatat(::dirfd(entries), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(own.st_mode);
        if (isDir) {
            // Links to folders are not followed, so a loop of links cannot recurse without end.
            if (recursive && !isLink)
                AddFolderBelow(path, root, recursive);
        } else {
            // Files, links to files and unreadable entries all go to AddFile, which keeps only
            // accepted types that are not yet listed.
            AddFile(path, root);
        }
    }
    ::closedir(entries);
}

void CTBListGuiBaseDlg::OnAddFiles() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("AddFilesDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("PDF Files (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Each chosen file goes through AddFile's type and duplicate tests.
    if (dialog.exec() == QDialog::Accepted) {
        for (const QString& path : dialog.selectedFiles())
            AddFile(path);
    }
    // Runs after a cancel too, which only redraws the same rows.
    RefreshList();
}

void CTBListGuiBaseDlg::OnAddFolder() {
    CFolderDialog picker(this);
    // Any result other than 1 leaves the list as it is.
    if (picker.DoModal() != 1)
        return;
    AddFolder(picker.GetFolderPath(), true);
    RefreshList();
}

void CTBListGuiBaseDlg::ShowListMenu(const QPoint& position) {
    QMenu menu(this);
    menu.setObjectName(QString::number(res::IDR_LIST_MENU));
    QAction* add = menu.addAction(QStringLiteral("&Add File"));
    add->setObjectName(QString::number(res::ID_MENU_ADD_FILE));
    QAction* remove = menu.addAction(QStringLiteral("&Remove File"));
    remove->setObjectName(QString::number(res::ID_MENU_REMOVE_FILE));
    // The position is mapped from the viewport to screen coordinates; chosen is null when the menu
    // is dismissed.
    QAction* chosen = menu.exec(m_listCtrl->viewport()->mapToGlobal(position));
    if (chosen)
        OnCommand(chosen->objectName().toInt());
}

void CTBListGuiBaseDlg::OnRemoveFiles() {
    // The selection's ranges are walked once: asking row by row costs the square of their number.
    std::vector<int> rows;
    for (const QItemSelectionRange& range : m_listCtrl->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    }
    // Sorting and unique leave each row once, in ascending order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // All records are looked up before any is removed: the model keeps its old rows until
    // RefreshList, so the row numbers stay valid during the removals.
    std::vector<ListParams*> selected;
    for (int row : rows)
        selected.push_back(m_listModel->RecordAt(row));
    for (ListParams* record : selected) {
        if (record)
            m_fileList.Remove(record);
    }
    // Needed at once, since the model still holds pointers to the removed records.
    RefreshList();
}

void CTBListGuiBaseDlg::OnDropFiles(const QStringList& paths) {
    if (m_bConverting)
        return;
    for (const QString& path : paths) {
        // Dropped paths pass the same type and duplicate tests as AddFile but set no
        // strAddedThrough.
        if (IsAcceptedFileType(path) && !IsInList(path))
            AppendRecord(path);
    }
    RefreshList();
}

void CTBListGuiBaseDlg::AddFilesWhenFree(const QStringList& paths) {
    if (m_bConverting) {
        // Paths given during a batch wait in m_waitingFiles; OnConvert adds them once the batch
        // has ended.
        m_waitingFiles << paths;
        return;
    }
    OnDropFiles(paths);
}

void CTBListGuiBaseDlg::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag that carries URLs is accepted here; the paths are filtered only on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// The local files of a drop, with their names as the system has them: read from the URI list's
// own bytes, so that a name that is not UTF-8 keeps every byte (decoded into text, it would not).
static QStringList DroppedPaths(const QMimeData* data) {
    QStringList paths;
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
    for (QByteArray line : list.split('\n')) {
        line = line.trimmed();
        // Blank lines are skipped, and lines starting with '#' are comments in a URI list.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line);
        // The fully encoded path is plain ASCII, so toLatin1 loses nothing; fromPercentEncoding
        // then turns each %XX back into a raw byte, e.g. "%20" into a space.
        const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
        // URLs that are not local files, such as http ones, are skipped.
        if (url.isLocalFile() && !path.isEmpty())
            paths << PathFromNative(QByteArray::fromPercentEncoding(path));
    }
    return paths;
}

void CTBListGuiBaseDlg::dropEvent(QDropEvent* event) {
    // The drop is accepted before it is read; OnDropFiles filters the paths and also ignores a
    // drop during a batch.
    event->acceptProposedAction();
    OnDropFiles(DroppedPaths(event->mimeData()));
}

void CTBListGuiBaseDlg::RefreshList() {
    m_listModel->Rebuild(m_fileList);
    int completed = 0;
    for (const auto& record : m_fileList)
        completed += record->nStatus.load() == STATUS_COMPLETED ? 1 : 0;
    // The panes are touched only once m_panes[1] is non-null; before that, only the rows are
    // rebuilt.
    if (m_panes[1]) {
        m_panes[1]->setText(QStringLiteral("Files: %1").arg(m_fileList.size()));
        m_panes[2]->setText(QStringLiteral("%1 files converted successfully.").arg(completed));
        // repaint draws the panes at once instead of waiting for the event loop.
        m_panes[1]->repaint();
        m_panes[2]->repaint();
    }
}

void CTBListGuiBaseDlg::OnFileEnded(ListParams* record, int status, const QString& reason) {
    if (status == STATUS_FAILED) {
        // The reason is kept on the record for the row's tooltip, and in m_failures for the
        // summary that ShowFailures shows.
        record->strReason = reason;
        m_failures << ShownPath(record->strFilePath) + QStringLiteral(": ") + reason;
    }
    // Only this row's copy of the status changes; the other rows wait for RefreshList.
    m_listModel->SetStatus(record, status);
    if (status == STATUS_COMPLETED && m_panes[2])
        m_panes[2]->setText(QStringLiteral("%1 files converted successfully.").arg(++m_convertedNow));
}

void CTBListGuiBaseDlg::ShowFailures() {
    QDialog details(this);
    details.setObjectName(QStringLiteral("FailuresDialog"));
    details.setWindowTitle(res::AppTitle());
    details.setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(&details);
    // One failure reads "1 file could not be converted:"; three read "3 files could not be
    // converted:".
    auto* heading = new QLabel(
        m_failures.size() == 1 ? QStringLiteral("1 file could not be converted:")
                               : QStringLiteral("%1 files could not be converted:").arg(m_failures.size()),
        &details);
    layout->addWidget(heading);
    auto* list = new QPlainTextEdit(m_failures.join(QLatin1Char('\n')), &details);
    list->setObjectName(QStringLiteral("failures"));
    heading->setBuddy(list); // what a screen reader calls the list
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &details);
    // The Close button sends rejected, which closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, &details, &QDialog::reject);
    layout->addWidget(buttons);
    details.resize(560, 240);
    details.exec();
}

void CTBListGuiBaseDlg::OnConvert() {
    bool anyReady = false;
    // At least one record must still be Ready; a list of only completed or failed files shows a
    // message instead.
    for (const auto& record : m_fileList)
        anyReady = anyReady || record->nStatus.load() == STATUS_READY;
    if (!anyReady) {
        MessageBox(this, QStringLiteral("No convert operation needed."), res::AppTitle(), MB_OK);
        return;
    }
    int result = 0;
    // Set before the progress dialog runs, so commands, sorting and drops are refused while the
    // worker writes statuses.
    m_bConverting = true;
    m_failures.clear();
    m_convertedNow = 0;
    for (const auto& record : m_fileList)
        m_convertedNow += record->nStatus.load() == STATUS_COMPLETED ? 1 : 0;
    {
        // The worker function calls ConvertAll and reports success when it returns non-zero.
        CUPDialog progress(this, [this](UPWorkerData* data) { return ConvertAll(data) != 0; });
        // The batch's progress and text are passed on through the window's own batchProgress and
        // batchText.
        connect(&progress, &CUPDialog::progressChanged, this, &CTBListGuiBaseDlg::batchProgress);
        connect(&progress, &CUPDialog::textChanged, this, &CTBListGuiBaseDlg::batchText);
        // The dialog ends once the worker thread has ended, after a cancel too; StopWorker only
        // covers a dialog that could not run.
        result = progress.DoModal();
        progress.StopWorker();
    }
    // Cleared only after the progress dialog has been destroyed.
    m_bConverting = false;
    // After a cancel the rows show what the batch did before it stopped.
    if (result == CUPDialog::kWorkerSucceeded || result == CUPDialog::kCancelled)
        RefreshList();
    if (result == CUPDialog::kWorkerSucceeded)
        MessageBox(this, QStringLiteral("Convert operation completed."), res::AppTitle(), MB_OK);
    // The failure list follows the completion message and appears only after a batch that ran to
    // its end.
    if (result == CUPDialog::kWorkerSucceeded && !m_failures.isEmpty())
        ShowFailures();
    if (!m_waitingFiles.isEmpty())
        OnDropFiles(std::exchange(m_waitingFiles, {}));
}

void CTBListGuiBaseDlg::OnLog() {
    // The file manager is not waited for; its verdict comes when it ends.
    const QPointer<CTBListGuiBaseDlg> window(this);
    m_log.OpenFolder([window](const QString& folder) {
        MessageBox(window.data(),
                   QStringLiteral("The log folder can't be opened. Please open \"%1\" in a file manager.")
                       .arg(folder),
                   res::AppTitle(), MB_OK | MB_ICONWARNING);
    });
}
