// The About dialog: product, version and copyright under a gradient banner, a link to the maker's
// home page and a link that opens the help; and the help itself.
#pragma once

#include "about/XHyperLink.h"
#include "widgets/SideBannerWnd.h"

#include <QDialog>
#include <QIcon>
#include <QString>

// The maker's home page: the value strHomePage under HKCU\Software\Quillworks\zovodarevu\Links,
// or https://www.quillworks.example/rastelle when it is missing or empty.
QString HomePageLocation();

// The program's help file, help.chm: beside the program (as built), else in the installed data
// folder (FindProgramFile).
QString HelpFilePath();

// Shows the help file (HelpFilePath) at its overview topic in window type Mainwin. Shows nothing,
// and says nothing, when it cannot be read.
void OpenHelp();

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // Initialises the dialog before it is shown for the first time (by exec, open or show).
    void setVisible(bool visible) override;

    CXHyperLink m_ctrlHomePage;
    CXHyperLink m_ctrlHelpLink;
    CSideBannerWnd m_banner;

protected:
    // Binds the two links to their controls.
    virtual void DoDataExchange();
    virtual bool OnInitDialog();
    // The registered message WM_XHYPERLINK_CLICKED: wParam is the id of the clicked link.
    long OnHyperlinkClicked(int wParam, int lParam);
    bool event(QEvent* event) override;

private:
    QIcon m_hIcon;
    bool m_bInitialised = false;
};
