#include "TBListGuiBaseDlg.h"

#include "DialogUnits.h"
#include "Prompt.h"
#include "ResourceIds.h"
#include "Resources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTreeView>

using namespace platform;

CTBListGuiBaseDlg::CTBListGuiBaseDlg(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    // Dialog template IDD_MAIN.
    setObjectName(QString::number(res::IDD_MAIN));
    setWindowTitle(QStringLiteral("RodaravEdov"));
    m_hIcon = res::LoadIcon(res::IDR_MAINFRAME);
    setWindowIcon(m_hIcon);
    const DialogUnits units(font());
    setFixedSize(units.X(414), units.Y(262));
    m_listCtrl = new QTreeView(this);
    m_listCtrl->setObjectName(QString::number(res::IDC_FILELIST));
    m_listCtrl->setRootIsDecorated(false);
    m_listCtrl->setGeometry(units.Rect(7, 65, 353, 85));
    qApp->installEventFilter(this);
}

CTBListGuiBaseDlg::~CTBListGuiBaseDlg() {
    qApp->removeEventFilter(this);
}

int CTBListGuiBaseDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool CTBListGuiBaseDlg::OnInitDialog() {
    setWindowTitle(res::AppTitle());
    m_log.Reopen(CActivityLog::DailyPath(QDate::currentDate()));
    return true;
}

int CTBListGuiBaseDlg::ConvertAll(void*) {
    return 1;
}

void CTBListGuiBaseDlg::ShowOptionsDialog() {}

bool CTBListGuiBaseDlg::ConfirmExit() {
    return MessageBox(this, QStringLiteral("Do you want to exit?"), res::AppTitle(), MB_YESNO) == IDYES;
}

void CTBListGuiBaseDlg::OnOK() {
    if (ConfirmExit())
        done(IDOK);
}

void CTBListGuiBaseDlg::closeEvent(QCloseEvent* event) {
    if (!ConfirmExit()) {
        event->ignore();
        return;
    }
    event->accept();
    setResult(IDCANCEL);
    QDialog::done(IDCANCEL);
}

bool CTBListGuiBaseDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
        event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QWidget* widget = qobject_cast<QWidget*>(watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && widget &&
            widget->window() == this)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
