/*
 * Builds the option pages and moves each page's values between its public member fields and its
 * controls. COptionPage places controls in dialog units of the page's font and gives each a
 * numeric objectName. A page's constructor creates its controls, and its OnInitDialog later fills
 * the lists from the texts saved with them. DoDataExchange(false) writes the members into the
 * controls, and DoDataExchange(true) reads them back. ExchangeInteger handles each integer edit:
 * it reads the number, checks the range and shows the warning. The BMP, TIFF, PNG and PCX pages
 * differ only in the Layout given to CRasterPage.
 */
#include "settings/OptionPages.h"

#include "platform/Prompt.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"
#include "settings/SettingsTable.h"
#include "widgets/FolderDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QThread>
#include <climits>

namespace {

// The title of the program's own standard messages: the executable's name.
QString ApplicationName() {
    // Falls back to a fixed title when the application has no name set.
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("pixolve") : name;
}

// Warns in a box owned by the edit's window, then puts the focus on the edit with all its text
// selected, so the next keystroke replaces the bad value.
void Fail(QLineEdit* edit, const QString& text) {
    platform::MessageBox(edit->window(), text, ApplicationName(), platform::MB_OK | platform::MB_ICONWARNING);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

// The leading decimal integer of text, as a "%d" scan reads it: blanks skipped, an optional sign,
// digits, anything after ignored. False when there is no number.
bool LeadingInteger(const QString& text, int* value) {
    // For example, "  -12ab" skips two blanks, takes the minus, reads 1 and 2 and stops at 'a',
    // giving -12; "abc" or a lone "+" reads no digit and returns false. Only ASCII digits count.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    // Marks where the digits start, so the test below can tell whether any digit was read.
    const qsizetype digits = i;
    long long number = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        number = std::min<long long>(number * 10 + (text[i].unicode() - '0'), 1LL + INT_MAX);
    if (i == digits)
        return false;
    // A larger magnitude saturates: "99999999999" is capped at 2147483648 and then clamped to
    // INT_MAX, so the range check reports it instead of wrapping.
    number = negative ? -number : number;
    *value = int(std::clamp<long long>(number, INT_MIN, INT_MAX));
    return true;
}

} // namespace

// Parses only the first 63 characters. The parsed number is stored in value before the range
// check, so a failed check still leaves it there. For example, "1234" with range 1 to 1000 sets
// value to 1234, warns "between 1 and 1000" and returns false.
bool ExchangeInteger(QLineEdit* edit, int& value, bool fromControl, int min, int max) {
    if (!fromControl) {
        edit->setText(QString::number(value));
        return true;
    }
    int number = 0;
    if (!LeadingInteger(edit->text().left(63), &number)) {
        Fail(edit, NotAnIntegerText());
        return false;
    }
    value = number;
    if (number < min || number > max) {
        Fail(edit, OutOfRangeText().arg(min).arg(max));
        return false;
    }
    return true;
}

// Each text's position here is its index in the filled list, because FillList inserts the texts in
// this order.
QStringList OutputFormatTexts() {
    return {"JPG format", "TIFF format", "BMP format", "PNG format", "PCX format", "PS format", "EPS format"};
}
QStringList JpegColourTexts() {
    return {"High Color (24 bit)", "Greyscale (8 Bit)"};
}
QStringList TiffColourTexts() {
    return {"High Color  (24 Bit)",
            "Middle Color  (12 Bit)",
            "2 colors (Black/White) G3 fax encoding with no EOLs",
            "2 colors (Black/White) G3 fax encoding with EOLs",
            "2 colors (Black/White) 2-D G3 fax encoding",
            "2 colors (Black/White) G4 fax encoding",
            "2 colors (Black/White) LZW-compatible",
            "2 colors (Black/White) PackBits"};
}
QStringList BmpColourTexts() {
    return {"True Color (32 bit)", "High Color (24 bit)",    "Middle Color (16 bit)", "256 colors (8 Bit)",
            "16 colors (4 Bit)",   "2 colors (Black/White)", "Greyscale (8 Bit)"};
}
QStringList PngColourTexts() {
    return {"High Color (24 bit)", "256 colors (8 Bit)", "16 colors (4 Bit)", "2 colors (Black/White)"};
}
QStringList PcxColourTexts() {
    return {"True Color (32 bit)", "High Color (24 bit)",    "256 colors (8 Bit)",
            "16 colors (4 Bit)",   "2 colors (Black/White)", "Greyscale (8 Bit)"};
}
QStringList LanguageLevelTexts() {
    return {"1", "1.5", "2", "3"};
}

// Builds the units from the page's font and sizes every page to 240 by 200 of them. The template
// number becomes the objectName.
COptionPage::COptionPage(int templateId, QWidget* parent) : QWidget(parent), m_units(font()) {
    setObjectName(QString::number(templateId));
    resize(m_units.X(240), m_units.Y(200));
}

QRect COptionPage::Units(int x, int y, int w, int h) const {
    return m_units.Rect(x, y, w, h);
}

QLabel* COptionPage::AddText(const QString& text, int x, int y, int w, int h, Qt::Alignment alignment) {
    auto* label = new QLabel(text, this);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setGeometry(Units(x, y, w, h));
    return label;
}

// The picture is 32 by 32 pixels. The label is at least that size even when 20 by 20 units come
// out smaller in a small font.
QLabel* COptionPage::AddIcon(const QIcon& icon, int x, int y) {
    auto* label = new QLabel(this);
    label->setPixmap(icon.pixmap(32, 32));
    const QRect area = Units(x, y, 20, 20);
    label->setGeometry(area.x(), area.y(), std::max(area.width(), 32), std::max(area.height(), 32));
    return label;
}

QLineEdit* COptionPage::AddEdit(int id, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    edit->setGeometry(Units(x, y, w, h));
    return edit;
}

// The list is created empty. Its texts wait in the "texts" property until FillList reads them. Its
// height follows the combo's size hint, not the 12 units.
QComboBox* COptionPage::AddList(int id, const QStringList& texts, int x, int y, int w) {
    auto* list = new QComboBox(this);
    list->setObjectName(QString::number(id));
    list->setProperty("texts", texts);
    const QRect area = Units(x, y, w, 12);
    list->setGeometry(area.x(), area.y(), area.width(), list->sizeHint().height());
    return list;
}

// Draws a page with a cut upper-right corner. Across it runs a coloured band carrying the label in
// bold white 8-pixel text.
QIcon COptionPage::FormatIcon(const QString& label, const QColor& colour) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPolygon page({QPoint(5, 1), QPoint(21, 1), QPoint(27, 7), QPoint(27, 31), QPoint(5, 31)});
    painter.setPen(QColor(90, 90, 100));
    painter.setBrush(QColor(250, 250, 248));
    painter.drawPolygon(page);
    painter.fillRect(QRect(2, 14, 28, 11), colour);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(8);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(2, 14, 28, 11), Qt::AlignCenter, label);
    return QIcon(picture);
}

// Every list is filled at positions 0, 1, 2 ... in the order of its texts, never sorted.
static void FillList(QComboBox* list) {
    // Each call inserts the texts again, so a list filled twice shows every text twice.
    const QStringList texts = list->property("texts").toStringList();
    for (int i = 0; i < texts.size(); ++i)
        list->insertItem(i, texts[i]);
}

// Controls carry numeric objectNames. The keep-tree box starts disabled.
COGGeneral::COGGeneral(QWidget* parent) : COptionPage(148, parent) {
    m_same = new QRadioButton(QStringLiteral("Same folder as the original."), this);
    m_same->setObjectName(QStringLiteral("1009"));
    m_same->setGeometry(Units(8, 17, 128, 10));
    m_others = new QRadioButton(QStringLiteral("Others"), this);
    m_others->setObjectName(QStringLiteral("1010"));
    m_others->setGeometry(Units(9, 35, 40, 10));
    m_folder = AddEdit(1025, 49, 34, 130, 14);
    m_folder->setAccessibleName(QStringLiteral("Other folder"));
    m_browse = new QPushButton(QStringLiteral("Browse"), this);
    m_browse->setObjectName(QStringLiteral("1008"));
    m_browse->setGeometry(Units(186, 32, 43, 14));
    AddIcon(res::LoadIcon(res::IDR_MAINFRAME), 187, 9);
    m_explorer = new QCheckBox(QStringLiteral("Open the destination folder."), this);
    m_explorer->setObjectName(QStringLiteral("1006"));
    m_explorer->setGeometry(Units(9, 59, 160, 10));
    AddText(QStringLiteral("Default File Format:"), 0, 78, 86, 10, Qt::AlignRight)
        ->setBuddy(m_formatList = AddList(206, OutputFormatTexts(), 92, 76, 74));
    m_separate = new QCheckBox(QStringLiteral("Each page in a separate file"), this);
    m_separate->setObjectName(QStringLiteral("1011"));
    m_separate->setGeometry(Units(10, 98, 201, 10));
    QLabel* filesAtOnceLabel = AddText(QStringLiteral("Files at once:"), 0, 120, 86, 10, Qt::AlignRight);
    m_filesAtOnce = new QSpinBox(this);
    filesAtOnceLabel->setBuddy(m_filesAtOnce);
    m_filesAtOnce->setObjectName(QStringLiteral("1102"));
    // The box can never show 0 or more files than MostFilesAtOnce allows.
    m_filesAtOnce->setRange(1, MostFilesAtOnce());
    m_filesAtOnce->setGeometry(Units(92, 118, 40, 14));
    AddText(QStringLiteral("Time limit per file:"), 0, 140, 86, 10, Qt::AlignRight)
        ->setBuddy(m_timeLimit = AddEdit(1103, 92, 138, 40, 14));
    AddText(QStringLiteral("seconds (0: no limit)"), 136, 140, 90, 10);
    m_smooth = new QCheckBox(QStringLiteral("Smooth text and line art"), this);
    m_smooth->setObjectName(QStringLiteral("1101"));
    m_smooth->setGeometry(Units(10, 160, 201, 10));
    m_keepTree = new QCheckBox(QStringLiteral("Keep the folder tree of added folders"), this);
    m_keepTree->setObjectName(QString::number(res::IDC_KEEP_TREE));
    m_keepTree->setGeometry(Units(10, 174, 201, 10));
    m_keepTree->setEnabled(false);
    // It follows the folder choice as it changes, by a click or from the settings.
    connect(m_others, &QRadioButton::toggled, m_keepTree, &QCheckBox::setEnabled);
    connect(m_browse, &QPushButton::clicked, this, &COGGeneral::OnBrowse);
    // These run only on a user's click, which setChecked does not emit. After the settings are
    // written into the controls, UpdateFolderControls sets the enabled state of the edit and
    // Browse.
    connect(m_same, &QRadioButton::clicked, this, [this] {
        m_folder->setEnabled(!m_same->isChecked());
        m_browse->setEnabled(!m_same->isChecked());
    });
    connect(m_others, &QRadioButton::clicked, this, [this] {
        m_folder->setEnabled(m_others->isChecked());
        m_browse->setEnabled(m_others->isChecked());
    });
}

void COGGeneral::OnInitDialog() {
    FillList(m_formatList);
}

int COGGeneral::MostFilesAtOnce() {
    // The max keeps the spin box's upper bound no lower than its lower bound of 1.
    return std::max(1, QThread::idealThreadCount());
}

bool COGGeneral::DoDataExchange(bool fromControls) {
    if (fromControls) {
        // Both unchecked reads back as -1.
        m_nRadio = m_same->isChecked() ? 0 : m_others->isChecked() ? 1 : -1;
        m_strFolder = m_folder->text();
        m_bExplorer = m_explorer->isChecked() ? 1 : 0;
        m_bSeparate = m_separate->isChecked() ? 1 : 0;
        m_bSmooth = m_smooth->isChecked() ? 1 : 0;
        m_bKeepTree = m_keepTree->isChecked() ? 1 : 0;
        // An untouched box gives back the stored number, not its clamped display. For example,
        // with 16 stored and 8 cores, the box shows 8; if left at 8, 16 is kept; if set to 4, 4 is
        // stored.
        m_nFilesAtOnce =
            m_filesAtOnce->value() == m_filesAtOnceShown ? m_filesAtOnceLoaded : m_filesAtOnce->value();
        // The time limit is the only value here that can fail, so its result is the page's result.
        return ExchangeInteger(m_timeLimit, m_nTimeLimitSeconds, true, kTimeLimitRange.min,
                               kTimeLimitRange.max);
    }
    // A choice that is neither radio button leaves both unchecked.
    m_same->setAutoExclusive(false);
    m_others->setAutoExclusive(false);
    m_same->setChecked(m_nRadio == 0);
    m_others->setChecked(m_nRadio == 1);
    m_same->setAutoExclusive(true);
    m_others->setAutoExclusive(true);
    m_folder->setText(m_strFolder);
    m_folder->setCursorPosition(0); // a long folder shows its beginning
    m_explorer->setChecked(m_bExplorer != 0);
    m_separate->setChecked(m_bSeparate != 0);
    m_smooth->setChecked(m_bSmooth != 0);
    m_keepTree->setChecked(m_bKeepTree != 0);
    // Remembers the stored number and what the box shows for it, for the comparison when reading
    // back.
    m_filesAtOnceLoaded = m_nFilesAtOnce;
    m_filesAtOnce->setValue(m_nFilesAtOnce); // the box keeps it within its range
    m_filesAtOnceShown = m_filesAtOnce->value();
    return ExchangeInteger(m_timeLimit, m_nTimeLimitSeconds, false, kTimeLimitRange.min, kTimeLimitRange.max);
}

// Any other choice, such as -1, leaves the enabled state of the edit and Browse unchanged.
void COGGeneral::UpdateFolderControls() {
    if (m_nRadio == 1 || m_nRadio == 0) {
        m_folder->setEnabled(m_nRadio == 1);
        m_browse->setEnabled(m_nRadio == 1);
    }
}

// The edit is replaced only when the picker returns 1; any other result keeps the typed folder.
void COGGeneral::OnBrowse() {
    CFolderDialog picker(this);
    if (picker.DoModal() == 1) {
        m_folder->setText(picker.GetFolderPath());
        m_folder->setCursorPosition(0);
    }
}

// The resolution edit is always id 1004 at x 72. The layout supplies the page's template and list
// ids, its texts and the rows.
CRasterPage::CRasterPage(const Layout& layout, QWidget* parent) : COptionPage(layout.templateId, parent) {
    AddIcon(FormatIcon(QString::fromLatin1(layout.iconLabel), layout.iconColour), layout.icon.x(),
            layout.icon.y());
    AddText(QString::fromLatin1(layout.heading), layout.headingRect.x(), layout.headingRect.y(),
            layout.headingRect.width(), layout.headingRect.height());
    AddText(QStringLiteral("Resolution:"), layout.labelX, layout.resolutionY, 58, 8, Qt::AlignRight)
        ->setBuddy(m_resolution = AddEdit(1004, 72, layout.editY, 40, 14));
    AddText(QStringLiteral("dpi"), layout.dpiX, layout.resolutionY, 23, 8);
    AddText(QStringLiteral("Colors:"), layout.labelX, layout.coloursY, 58, 8, Qt::AlignRight)
        ->setBuddy(m_colourList = AddList(layout.listId, layout.colours, 72, layout.listY, 134));
}

void CRasterPage::OnInitDialog() {
    FillList(m_colourList);
}

// Only the resolution passes through here. The colour list is reached by the dialog through
// Controls().
bool CRasterPage::DoDataExchange(bool fromControls) {
    return ExchangeInteger(m_resolution, m_nResolution, fromControls, kResolutionRange.min,
                           kResolutionRange.max);
}

namespace {

// The layout that the BMP, PNG and PCX pages share; the TIFF page moves a few controls.
CRasterPage::Layout SharedLayout(int templateId, int listId, const char* heading, const QStringList& colours,
                                 const char* iconLabel, const QColor& iconColour) {
    // These are the rows and columns of the BMP, PNG and PCX pages. Each call sets all the
    // coordinate fields, so TiffLayout can override just the ones it moves.
    CRasterPage::Layout layout;
    layout.templateId = templateId;
    layout.listId = listId;
    layout.heading = heading;
    layout.colours = colours;
    layout.icon = {15, 5};
    layout.headingRect = {45, 10, 175, 10};
    layout.labelX = 9;
    layout.resolutionY = 45;
    layout.editY = 39;
    layout.dpiX = 117;
    layout.coloursY = 69;
    layout.listY = 65;
    layout.iconLabel = iconLabel;
    layout.iconColour = iconColour;
    return layout;
}

// Keeps the shared ids and texts but moves the icon, heading and rows up or left by a few units.
CRasterPage::Layout TiffLayout() {
    CRasterPage::Layout layout = SharedLayout(133, 1009, "Tiff Format. For multipages use the tiff-format.",
                                              TiffColourTexts(), "TIF", QColor(150, 80, 20));
    layout.icon = {11, 7};
    layout.headingRect = {44, 14, 169, 8};
    layout.labelX = 7;
    layout.resolutionY = 44;
    layout.editY = 38;
    layout.dpiX = 115;
    layout.coloursY = 65;
    layout.listY = 63;
    return layout;
}

} // namespace

// BMP and TIFF both use list id 1009, but on different pages.
COFBmp::COFBmp(QWidget* parent)
    : CRasterPage(SharedLayout(131, 1009, "Bmp Format, please use only for the single page.",
                               BmpColourTexts(), "BMP", QColor(40, 120, 60)),
                  parent) {}

COFTiff::COFTiff(QWidget* parent) : CRasterPage(TiffLayout(), parent) {}

COFPng::COFPng(QWidget* parent)
    : CRasterPage(SharedLayout(3007, 3008, "PNG Format, please use only for the single page.",
                               PngColourTexts(), "PNG", QColor(40, 90, 170)),
                  parent) {}

COFPcx::COFPcx(QWidget* parent)
    : CRasterPage(SharedLayout(3008, 3010, "PCX Format, please use only for the single page.",
                               PcxColourTexts(), "PCX", QColor(120, 60, 140)),
                  parent) {}

// The page is built directly, not as a CRasterPage, because it adds a quality edit below the
// colour list.
COFJpg::COFJpg(QWidget* parent) : COptionPage(130, parent) {
    AddIcon(FormatIcon(QStringLiteral("JPG"), QColor(200, 60, 50)), 7, 5);
    AddText(QStringLiteral("Jpeg Format, please use only for the single page."), 33, 10, 202, 10);
    AddText(QStringLiteral("Resolution:"), 9, 44, 58, 8, Qt::AlignRight)
        ->setBuddy(m_resolution = AddEdit(1004, 72, 38, 40, 14));
    AddText(QStringLiteral("dpi"), 114, 44, 23, 8);
    AddText(QStringLiteral("Colors:"), 9, 68, 58, 8, Qt::AlignRight)
        ->setBuddy(m_colourList = AddList(1009, JpegColourTexts(), 72, 65, 134));
    AddText(QStringLiteral("Quality:"), 9, 91, 58, 8, Qt::AlignRight)
        ->setBuddy(m_quality = AddEdit(203, 73, 87, 21, 14));
    // A digits-only edit: any other character, typed or pasted, is refused as it comes.
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    // An empty text still passes the validator. It then fails as "Enter an integer." when read. A
    // minus sign can't be typed, so only the upper bound is likely to trip.
    m_quality->setValidator(new QRegularExpressionValidator(digits, m_quality));
    AddText(QStringLiteral("%"), 101, 93, 23, 8);
}

void COFJpg::OnInitDialog() {
    FillList(m_colourList);
}

// The && stops at a failed resolution. In that case the quality edit is neither read nor reported,
// and the focus stays on the resolution.
bool COFJpg::DoDataExchange(bool fromControls) {
    return ExchangeInteger(m_resolution, m_nResolution, fromControls, kResolutionRange.min,
                           kResolutionRange.max) &&
           ExchangeInteger(m_quality, m_nQuality, fromControls, kQualityRange.min, kQualityRange.max);
}

// Both level pages use list id 205 at the same place and a grey icon. Only the template, heading,
// icon spot and label vary.
CLevelPage::CLevelPage(int templateId, const QString& heading, QPoint icon, QRect headingRect,
                       const QString& iconLabel, QWidget* parent)
    : COptionPage(templateId, parent) {
    AddIcon(FormatIcon(iconLabel, QColor(70, 70, 70)), icon.x(), icon.y());
    AddText(heading, headingRect.x(), headingRect.y(), headingRect.width(), headingRect.height());
    AddText(QStringLiteral("Language level:"), 10, 42, 66, 8, Qt::AlignRight)
        ->setBuddy(m_levelList = AddList(205, LanguageLevelTexts(), 84, 39, 43));
}

// The level list has no DoDataExchange part. Its selection is reached through Controls().
void CLevelPage::OnInitDialog() {
    FillList(m_levelList);
}

// The heading and icon of PostScript sit where the shared raster layout puts them.
COFPs::COFPs(QWidget* parent)
    : CLevelPage(106, QStringLiteral("PostScript Format"), {15, 5}, {45, 10, 175, 10}, QStringLiteral("PS"),
                 parent) {}

COFEps::COFEps(QWidget* parent)
    : CLevelPage(134, QStringLiteral("Encapsulated Postscript Fomat"), {14, 7}, {50, 13, 123, 8},
                 QStringLiteral("EPS"), parent) {}
