/*
 * Builds the fixed-size usage dialog, laid out in dialog units taken from its own font: a
 * read-only, non-wrapping text box above a default OK button. Show always writes the text to
 * standard error first, and opens the dialog modally only when windows can be shown.
 */
#include "app/CommandUsage.h"

#include "app/CommandLineRun.h"
#include "platform/DialogUnits.h"
#include "platform/Prompt.h"
#include "res/ResourceIds.h"

#include <QPlainTextEdit>
#include <QPushButton>

using namespace res;

CCommandUsage::CCommandUsage(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QString::number(IDD_COMMAND_USAGE));
    setWindowTitle(QStringLiteral("Command line usage"));
    const platform::DialogUnits units(font());
    // Dialog units scale with the font, so the layout keeps its proportions whatever the font
    // size.
    setFixedSize(units.X(311), units.Y(188));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QString::number(IDC_USAGE_TEXT));
    m_edit->setReadOnly(true);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setGeometry(units.Rect(7, 7, 297, 153));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK_BUTTON));
    ok->setDefault(true);
    ok->setGeometry(units.Rect(136, 168, 39, 13));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

int CCommandUsage::DoModal() {
    // The line ends are replaced in a copy, so m_strText itself stays as it was given.
    QString shown = m_strText;
    m_edit->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    return exec();
}

void CCommandUsage::Show(QWidget* owner, const QString& text) {
    // Standard error always gets the text, so a run with no display still reports it.
    WriteUsage(owner, text);
    if (!platform::IsInteractive())
        return;
    CCommandUsage dialog(owner);
    dialog.m_strText = text;
    dialog.DoModal();
}
