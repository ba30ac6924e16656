#include "platform/GuiPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

namespace platform {

namespace {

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

GuiPrompter::GuiPrompter() {
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

int GuiPrompter::Ask(const PromptRequest& request) {
    if (QThread::currentThread() == thread())
        return AskOnGuiThread(request);
    int answer = SafeAnswer(request.type);
    QMetaObject::invokeMethod(
        this, [&] { answer = AskOnGuiThread(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

int GuiPrompter::AskOnGuiThread(const PromptRequest& request) {
    QWidget* owner = qobject_cast<QWidget*>(request.owner);
    QMessageBox box(IconFor(request.type), request.title, request.text, ButtonsFor(request.type), owner);
    if ((request.type & MB_TYPEMASK) == MB_YESNO || (request.type & MB_TYPEMASK) == MB_YESNOCANCEL)
        box.setDefaultButton(QMessageBox::Yes);
    return AnswerFor(box.exec(), request.type);
}

} // namespace platform
