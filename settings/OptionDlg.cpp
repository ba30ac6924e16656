/*
 * A settings dialog in which a tree on the left picks the page shown inside the group box on the
 * right. DoModal runs OnInitDialog before exec, and OnInitDialog builds the tree, lets each page
 * initialise and fills the pages from g_settings. Selection changes switch pages only once that
 * has finished. On OK every page validates first, and the General and format fields are stored
 * into the record only when all of them pass. Set Default resets the record and refills the pages.
 */
#include "settings/OptionDlg.h"

#include "platform/DialogUnits.h"
#include "platform/Prompt.h"
#include "res/Resources.h"
#include "settings/ConversionSettings.h"
#include "settings/SettingsTable.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Each tree item carries its page pointer under kPageRole and the group box caption under
// kCaptionRole.
constexpr int kPageRole = Qt::UserRole;
constexpr int kCaptionRole = Qt::UserRole + 1;

// A list selection from a setting: an index outside the list shows no selection.
void Select(QComboBox* list, int index) {
    // A stored value of -1, or one past the list's last entry, leaves the list with no selection
    // instead of a wrong one.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// A setting from a list selection: a list without a selection keeps what was stored.
void Store(QComboBox* list, std::int32_t& field) {
    if (list->currentIndex() >= 0)
        field = list->currentIndex();
}

// Copies the record into the page's fields only; the controls receive them later through
// DoDataExchange(false) in SyncSettings.
void ShowGeneral(COGGeneral& page, const ConversionSettings& s) {
    page.m_nRadio = s.nFolder;
    Select(page.m_formatList, s.nFileFormat);
    page.m_strFolder = s.strFolder;
    page.m_bExplorer = s.bExplorer;
    page.m_bSeparate = s.bSeparate;
    page.m_bSmooth = s.bSmooth;
    page.m_bKeepTree = s.bKeepTree;
    page.m_nFilesAtOnce = s.nFilesAtOnce;
    page.m_nTimeLimitSeconds = s.nTimeLimitSeconds;
}

void StoreGeneral(const COGGeneral& page, ConversionSettings& s) {
    // A radio choice or list that shows nothing keeps the stored value.
    if (page.m_nRadio == 0 || page.m_nRadio == 1)
        s.nFolder = page.m_nRadio;
    Store(page.m_formatList, s.nFileFormat);
    s.bExplorer = page.m_bExplorer;
    s.bSeparate = page.m_bSeparate;
    s.bSmooth = page.m_bSmooth;
    s.bKeepTree = page.m_bKeepTree;
    s.strFolder = page.m_strFolder;
    s.nFilesAtOnce = page.m_nFilesAtOnce;
    s.nTimeLimitSeconds = page.m_nTimeLimitSeconds;
}

// A format's settings onto its page's controls, and back; each page has a control for every
// setting its format has.
void ShowFormat(const FormatSettings& format, const FormatControls& page, const ConversionSettings& s) {
    // A null member pointer in FormatSettings means the format has no such setting, so that
    // control is neither filled nor read.
    if (format.resolution)
        *page.resolution = s.*format.resolution;
    if (format.colours)
        Select(page.colours, s.*format.colours);
    if (format.quality)
        *page.quality = s.*format.quality;
    if (format.languageLevel)
        Select(page.languageLevel, s.*format.languageLevel);
}

void StoreFormat(const FormatSettings& format, const FormatControls& page, ConversionSettings& s) {
    if (format.resolution)
        s.*format.resolution = *page.resolution;
    if (format.colours)
        Store(page.colours, s.*format.colours);
    if (format.quality)
        s.*format.quality = *page.quality;
    if (format.languageLevel)
        Store(page.languageLevel, s.*format.languageLevel);
}

} // namespace

// The pages are constructed as children and hidden here, but they hold no settings until
// OnInitDialog runs.
COptionDlg::COptionDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_general(this), m_bmp(this), m_jpg(this), m_eps(this), m_ps(this), m_tiff(this), m_png(this),
      m_pcx(this) {
    setObjectName(QStringLiteral("143"));
    setWindowTitle(QStringLiteral("Options..."));
    const platform::DialogUnits units(font());
    setFixedSize(units.X(344), units.Y(234));
    auto* frame = new QGroupBox(QStringLiteral("Options"), this);
    frame->setGeometry(units.Rect(5, 0, 91, 210));
    m_pageArea = new QGroupBox(this);
    m_pageArea->setObjectName(QStringLiteral("1002"));
    m_pageArea->setGeometry(units.Rect(100, 0, 241, 210));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1000"));
    m_tree->header()->hide();
    m_tree->setAccessibleName(QStringLiteral("Options"));
    m_tree->setGeometry(units.Rect(10, 10, 83, 194));
    m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    auto addButton = [&](int id, const QString& text, int x) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::number(id));
        button->setGeometry(units.Rect(x, 214, 50, 14));
        return button;
    };
    QPushButton* ok = addButton(1, QStringLiteral("OK"), 234);
    ok->setDefault(true);
    QPushButton* cancel = addButton(2, QStringLiteral("Cancel"), 289);
    QPushButton* setDefault = addButton(201, QStringLiteral("Set Default"), 10);
    connect(ok, &QPushButton::clicked, this, &COptionDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(setDefault, &QPushButton::clicked, this, &COptionDlg::OnSetDefault);
    // Connected before the tree has items; OnSelectionChanged checks m_ready, so selection changes
    // before OnInitDialog finishes switch no page.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &COptionDlg::OnSelectionChanged);
    for (COptionPage* page : Pages())
        page->hide();
}

// OnInitDialog must run before exec, so the tree and the pages are filled before the window
// appears.
int COptionDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool COptionDlg::OnInitDialog() {
    struct Item {
        const char* text;
        int parent; // index of the parent item, -1 for the root
        COptionPage* page;
        const char* caption;
    };
    // A parent index refers to an earlier entry of this array, since the loop looks it up in
    // created; "Output" (parent 0) therefore goes under "General". Each root shares its page with
    // its first child.
    const Item items[] = {
        {"General", -1, &m_general, "Output Folder"}, {"Output", 0, &m_general, "Output Folder"},
        {"Image format", -1, &m_jpg, "JPG format"},   {"JPEG format", 2, &m_jpg, "JPG format"},
        {"TIFF format", 2, &m_tiff, "TIFF format"},   {"BMP format", 2, &m_bmp, "BMP format"},
        {"PNG format", 2, &m_png, "PNG format"},      {"PCX format", 2, &m_pcx, "PCX format"},
        {"EPS format", 2, &m_eps, "EPS format"},      {"PS format", 2, &m_ps, "PS format"},
    };
    QList<QTreeWidgetItem*> created;
    for (const Item& item : items) {
        auto* node =
            item.parent < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(created[item.parent]);
        node->setText(0, QString::fromLatin1(item.text));
        node->setData(0, kPageRole, QVariant::fromValue<void*>(item.page));
        node->setData(0, kCaptionRole, QString::fromLatin1(item.caption));
        created << node;
    }
    // Entries 0 and 2 are the two roots, General and Image format.
    created[0]->setExpanded(true);
    created[2]->setExpanded(true);

    for (COptionPage* page : Pages())
        page->OnInitDialog();
    // Runs after every page's OnInitDialog, so the controls being filled already exist.
    SyncSettings(Direction::ToPages);

    // The page area: the group box, less 12 pixels at the top and 5 at the other edges.
    const QRect area = m_pageArea->geometry().adjusted(5, 12, -5, -5);
    // The pages were created before the group box, so raise puts each one above it in the stacking
    // order.
    for (COptionPage* page : Pages()) {
        page->setGeometry(area);
        page->raise();
        page->hide();
    }
    m_general.show();
    // From here on selection changes switch pages, so the setCurrentItem below runs
    // OnSelectionChanged, which shows General and sets the caption.
    m_ready = true;
    // The tree takes the focus first, with its first item selected.
    m_tree->setCurrentItem(created[0]);
    m_tree->setFocus();
    return true;
}

// Hides the page of the item being left and shows that of the item chosen; for items sharing a
// page, such as General and Output, the same page is hidden and then shown again.
void COptionDlg::OnSelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    if (!m_ready)
        return;
    if (previous)
        static_cast<COptionPage*>(previous->data(0, kPageRole).value<void*>())->hide();
    if (current) {
        static_cast<COptionPage*>(current->data(0, kPageRole).value<void*>())->show();
        m_pageArea->setTitle(current->data(0, kCaptionRole).toString());
    }
}

COptionPage* COptionDlg::CurrentPage() const {
    // isVisibleTo judges the page relative to the dialog, so this works even while the dialog
    // itself is hidden.
    for (COptionPage* page : findChildren<COptionPage*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (page->isVisibleTo(const_cast<COptionDlg*>(this)))
            return page;
    }
    return nullptr;
}

QString COptionDlg::PageCaption() const {
    return m_pageArea->title();
}

void COptionDlg::ShowPageOf(COptionPage* page) {
    // Brings the page into view through the tree, so the tree, the page and the caption agree.
    if (QTreeWidgetItem* current = m_tree->currentItem();
        current && current->data(0, kPageRole).value<void*>() == page)
        return;
    // Walks the tree depth first, so for the General page the root item is found before Output.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, kPageRole).value<void*>() == page) {
            m_tree->setCurrentItem(*it);
            return;
        }
    }
}

// The array follows OutputFormat's order, Jpeg = 0 to Eps = 6; for example, Ps (5) gives m_ps.
COptionPage* COptionDlg::FormatPage(OutputFormat format) {
    const std::array<COptionPage*, 7> pages = {&m_jpg, &m_tiff, &m_bmp, &m_png, &m_pcx, &m_ps, &m_eps};
    return pages[std::size_t(format)];
}

// ToPages fills the page fields from the record and then pushes them into the controls. FromPages
// first pulls every page's controls into its fields through CheckPages and stores into the record
// only if all pages passed, so a failed check leaves g_settings unchanged. False is returned only
// in that case.
bool COptionDlg::SyncSettings(Direction direction) {
    ConversionSettings& s = g_settings;
    if (direction == Direction::ToPages) {
        ShowGeneral(m_general, s);
        for (const FormatSettings& format : kFormatSettings)
            ShowFormat(format, FormatPage(format.format)->Controls(), s);
        for (COptionPage* page : Pages())
            page->DoDataExchange(false);
        m_general.UpdateFolderControls();
        return true;
    }
    if (!CheckPages())
        return false;
    StoreGeneral(m_general, s);
    for (const FormatSettings& format : kFormatSettings)
        StoreFormat(format, FormatPage(format.format)->Controls(), s);
    return true;
}

bool COptionDlg::CheckPages() {
    for (COptionPage* page : Pages()) {
        if (!page->DoDataExchange(true)) {
            // The page that failed comes into view, with the focus on the field to mend.
            QWidget* field = QApplication::focusWidget();
            ShowPageOf(page);
            if (field && page->isAncestorOf(field)) {
                field->setFocus(Qt::OtherFocusReason);
                if (auto* edit = qobject_cast<QLineEdit*>(field))
                    edit->selectAll();
            }
            return false;
        }
    }
    return true;
}

void COptionDlg::OnOK() {
    if (SyncSettings(Direction::FromPages))
        QDialog::accept();
}

// The defaults reach g_settings and the pages at once, so choosing Cancel afterwards leaves the
// record holding the defaults.
void COptionDlg::OnSetDefault() {
    if (platform::MessageBox(
            this, QStringLiteral("Are you sure you want to set the options to the dafault values?"),
            res::AppTitle(), platform::MB_YESNO) == platform::IDNO)
        return;
    ApplyDefaultSettings();
    SyncSettings(Direction::ToPages);
}
