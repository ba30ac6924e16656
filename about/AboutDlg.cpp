#include "about/AboutDlg.h"

#include "settings/ConversionSettings.h"

#include "about/HtmlHelp.h"
#include "core/Paths.h"
#include "platform/DialogUnits.h"
#include "platform/Registry.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"

#include <QLabel>
#include <QPushButton>

using namespace res;

namespace {

const QString kDefaultHomePage = QStringLiteral("https://www.quillworks.example/rastelle");

// Link colours of the About dialog: blue, the same once used, lighter under the mouse.
const QColor kLinkColour(0, 0, 255);
const QColor kHoverColour(100, 100, 255);

} // namespace

QString HomePageLocation() {
    return LinkSetting("strHomePage", kDefaultHomePage);
}

QString HelpFilePath() {
    return FindProgramFile(GetModuleFolder(), QStringLiteral("help.chm"));
}

void OpenHelp() {
    // For example this gives "<help path>::/overview.htm>Mainwin", which HtmlHelp splits into the
    // file, the topic "/overview.htm" and the window type "Mainwin".
    const QString location =
        HelpFilePath() + QStringLiteral("::/") + QStringLiteral("overview.htm") + QStringLiteral(">Mainwin");
    // A null caller means the help window is not tied to the About dialog and stays open after it
    // closes.
    HtmlHelp(nullptr, location, HH_DISPLAY_TOPIC);
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    // Dialog template 100. Modal to its owner only: the help it opens stays usable beside it.
    setObjectName(QString::number(res::IDD_ABOUTBOX));
    setWindowModality(Qt::WindowModal);
    // Sizes below are template units converted through the dialog's font, so the layout scales
    // with the font.
    const platform::DialogUnits units(font());
    setFixedSize(units.X(271), units.Y(140));
    // The label's object name is its control id, which is how findChild and SubclassDlgItem find
    // it later.
    auto addText = [this, &units](int id, const QString& text, int x, int y) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::number(id));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(units.Rect(x, y, 259, 8));
    };
    addText(IDC_ABOUT_TITLE, QString(), 7, 11);
    addText(IDC_ABOUT_COPYRIGHT, QString(), 7, 26);
    // These texts carry over to the hyperlink controls when SubclassDlgItem replaces the labels.
    addText(IDC_HOMEPAGE, QStringLiteral("Visit HomePage"), 7, 70);
    addText(IDC_HELP_LINK, QStringLiteral("Open Help File"), 7, 87);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK_BUTTON));
    ok->setDefault(true);
    ok->setGeometry(units.Rect(212, 117, 54, 16));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CAboutDlg::setVisible(bool visible) {
    // The flag makes OnInitDialog run only once, even when the dialog is hidden and shown again.
    // It runs before QDialog::setVisible, so the contents are ready before the first paint.
    if (visible && !m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CAboutDlg::DoDataExchange() {
    // Each call needs the label created in the constructor. The bool result is not checked, so a
    // missing label leaves that link unbound.
    m_ctrlHomePage.SubclassDlgItem(IDC_HOMEPAGE, this);
    m_ctrlHelpLink.SubclassDlgItem(IDC_HELP_LINK, this);
}

bool CAboutDlg::OnInitDialog() {
    DoDataExchange();
    m_hIcon = res::LoadIcon(res::IDR_MAINFRAME);

    m_banner.AttachToDialog(this);
    m_banner.m_crFill1 = QColor(235, 235, 255);
    m_banner.m_crFill2 = QColor(128, 128, 255);
    m_banner.m_crEdge = QColor(0, 0, 0);
    m_banner.SetIcon(m_hIcon);
    m_banner.SetTitle(res::AppTitle() + QStringLiteral(" V3.5"));
    m_banner.SetCaption(QStringLiteral("Convert PDF document into Tiff, Jpeg, Bmp, Eps, Png file..."));

    setWindowIcon(m_hIcon);
    const QString about = QStringLiteral("About %1").arg(res::AppTitle());
    setWindowTitle(about);
    if (auto* title = findChild<QLabel*>(QString::number(IDC_ABOUT_TITLE)))
        title->setText(about);
    if (auto* copyright = findChild<QLabel*>(QString::number(IDC_ABOUT_COPYRIGHT)))
        copyright->setText(res::LoadString(res::IDS_COPYRIGHT) + QStringLiteral(". All rights reserved."));

    // Mode 1 keeps the link underlined all the time. The link and visited colours are the same, so
    // the link does not change colour after it is used.
    m_ctrlHomePage.SetVisited(false);
    m_ctrlHomePage.SetAutoSize(true);
    m_ctrlHomePage.SetUnderline(1);
    m_ctrlHomePage.SetColours(kLinkColour, kLinkColour, kHoverColour);
    m_ctrlHomePage.SetLinkTarget(HomePageLocation());

    // The help link does not open its target. A click sends WM_XHYPERLINK_CLICKED to this dialog
    // instead, and that opens the help.
    m_ctrlHelpLink.EnableTooltip(false);
    m_ctrlHelpLink.SetNotifyParent(true);
    m_ctrlHelpLink.SetOpenTarget(false);
    m_ctrlHelpLink.SetUnderline(1);
    m_ctrlHelpLink.SetColours(kLinkColour, kLinkColour, kHoverColour);
    return true;
}

long CAboutDlg::OnHyperlinkClicked(int wParam, int) {
    // Ids other than the help link are ignored.
    if (wParam == IDC_HELP_LINK)
        OpenHelp();
    return 0;
}

bool CAboutDlg::event(QEvent* event) {
    // The event is consumed here, so QDialog never sees it.
    if (event->type() == WM_XHYPERLINK_CLICKED) {
        const auto* message = static_cast<CXHyperLinkClickedEvent*>(event);
        OnHyperlinkClicked(message->wParam, message->lParam);
        return true;
    }
    return QDialog::event(event);
}
