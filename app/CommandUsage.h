// The dialog that shows the command line's usage text (or why nothing was converted).
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

class CCommandUsage : public QDialog {
    Q_OBJECT
public:
    explicit CCommandUsage(QWidget* parent = nullptr);

    // Puts the text into the edit control and runs the dialog modally.
    int DoModal();

    QString m_strText;

    // Writes text to standard error and, where windows can be shown, also shows it in the dialog.
    static void Show(QWidget* owner, const QString& text);

private:
    QPlainTextEdit* m_edit;
};
