/*
 * Shows prompts as Qt dialogs, turning the request's type bits into the buttons and icon of a
 * QMessageBox and the pressed button back into an answer code. The object lives on the
 * application's thread. Ask and AskSecret run the dialog directly when called there; from another
 * thread they queue it there and block until the user answers. AskSecret builds its own dialog
 * with a masked field and returns the typed text only when OK was pressed.
 */
#include "platform/GuiPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

namespace platform {

namespace {

// Only the button bits of type count; any value not listed gets a single OK button.
QMessageBox::StandardButtons ButtonsFor(unsigned type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_ABORTRETRYIGNORE:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

// Only the icon bits of type count; an unknown value shows no icon.
QMessageBox::Icon IconFor(unsigned type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// A result that is none of these buttons gets SafeAnswer for the type, the same answer the
// cross-thread path starts with.
int AnswerFor(int button, unsigned type) {
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return SafeAnswer(type);
    }
}

} // namespace

// Without an application object the prompter stays on the thread that made it, and thread()
// reports that thread.
GuiPrompter::GuiPrompter() {
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

int GuiPrompter::Ask(const PromptRequest& request) {
    // Queuing a blocking call to the thread that is already running would deadlock, so the dialog
    // is shown directly here.
    if (QThread::currentThread() == thread())
        return AskOnGuiThread(request);
    // If invokeMethod fails, answer keeps this value. The call blocks until the lambda returns, so
    // capturing locals by reference is sound.
    int answer = SafeAnswer(request.type);
    QMetaObject::invokeMethod(
        this, [&] { answer = AskOnGuiThread(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

int GuiPrompter::AskSecret(const PromptRequest& request, QString* secret) {
    if (QThread::currentThread() == thread())
        return AskSecretOnGuiThread(request, secret);
    // SECRET_SKIP is the answer if the queued call cannot run.
    int answer = SECRET_SKIP;
    QMetaObject::invokeMethod(
        this, [&] { answer = AskSecretOnGuiThread(request, secret); }, Qt::BlockingQueuedConnection);
    return answer;
}

int GuiPrompter::AskSecretOnGuiThread(const PromptRequest& request, QString* secret) {
    // An owner that is null or not a widget gives a top-level dialog.
    QDialog dialog(qobject_cast<QWidget*>(request.owner));
    dialog.setObjectName(QStringLiteral("SecretDialog"));
    dialog.setWindowTitle(request.title);
    dialog.setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(request.text, &dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("secret"));
    field->setEchoMode(QLineEdit::Password);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* skip = buttons->addButton(QStringLiteral("&Skip"), QDialogButtonBox::RejectRole);
    QPushButton* skipAll =
        buttons->addButton(QStringLiteral("Skip &All Remaining"), QDialogButtonBox::DestructiveRole);
    // Closing the window or pressing Escape rejects the dialog without a click, and leaves answer
    // at SECRET_SKIP.
    int answer = SECRET_SKIP;
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        answer = SECRET_GIVEN;
        dialog.accept();
    });
    QObject::connect(skip, &QPushButton::clicked, &dialog, [&] {
        answer = SECRET_SKIP;
        dialog.reject();
    });
    QObject::connect(skipAll, &QPushButton::clicked, &dialog, [&] {
        answer = SECRET_SKIP_ALL;
        dialog.reject();
    });
    layout->addWidget(buttons);
    ok->setDefault(true);
    dialog.exec();
    // Secret gets the text only for OK and is emptied on either skip; the field is then cleared.
    if (secret)
        *secret = answer == SECRET_GIVEN ? field->text() : QString();
    field->clear();
    return answer;
}

int GuiPrompter::AskOnGuiThread(const PromptRequest& request) {
    QWidget* owner = qobject_cast<QWidget*>(request.owner);
    QMessageBox box(IconFor(request.type), request.title, request.text, ButtonsFor(request.type), owner);
    // For Yes/No boxes Enter answers Yes.
    if ((request.type & MB_TYPEMASK) == MB_YESNO || (request.type & MB_TYPEMASK) == MB_YESNOCANCEL)
        box.setDefaultButton(QMessageBox::Yes);
    return AnswerFor(box.exec(), request.type);
}

} // namespace platform
