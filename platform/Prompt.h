// Message boxes, shown through one replaceable prompter: on screen, on standard error when there
// is no display, or answered from a script in tests.
#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>

namespace platform {

// Box styles and answers, with their Win32 numbers.
enum MessageBoxType : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
};

enum MessageBoxAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7
};

struct PromptRequest {
    QObject* owner = nullptr; // the window that owns the box, or none
    QString title;
    QString text;
    unsigned type = MB_OK; // buttons | icon
};

// The answers to a question for a secret (a document's password).
enum SecretAnswer : int {
    SECRET_GIVEN = 1,    // OK, with the text typed
    SECRET_SKIP = 2,     // this one is skipped
    SECRET_SKIP_ALL = 3, // this one and every later one are skipped
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows the box and returns the answer (an IDxxx value).
    virtual int Ask(const PromptRequest& request) = 0;
    // Asks for a secret in a masked field; returns a SecretAnswer and, for SECRET_GIVEN, the text.
    // The secret is never kept or shown by the prompter. Without a way to ask, it is skipped.
    virtual int AskSecret(const PromptRequest& request, QString* secret);
};

// The answer that changes nothing: OK for a box with only OK, otherwise No where there is one,
// otherwise Cancel.
int SafeAnswer(unsigned type);
// "OK", "Yes", ... for an answer.
QString AnswerName(int answer);

// Writes "<title>: <text> [<answer>]" to standard error and takes the safe answer.
class HeadlessPrompter : public Prompter {
public:
    int Ask(const PromptRequest& request) override;
};

// Records every box and answers from a script, in order; when the script is used up it takes
// the safe answer and counts the box as unscripted. Safe to call from any thread.
class ScriptedPrompter : public Prompter {
public:
    struct Record {
        QPointer<QObject> owner;
        QString ownerName; // objectName of the owner at the time, empty without owner
        bool hadOwner = false;
        QString title;
        QString text;
        unsigned type = 0;
        int answer = 0;
        bool scripted = true;
    };

    void Answer(int answer);
    void AnswerWith(std::function<int(const PromptRequest&)> answerer);
    // Scripts the next question for a secret (recorded like a box, without the secret).
    void AnswerSecret(int answer, const QString& secret = QString());
    int Ask(const PromptRequest& request) override;
    int AskSecret(const PromptRequest& request, QString* secret) override;

    QList<Record> records() const;
    int unscriptedCount() const;
    void Clear();

private:
    // A question as recorded, before its answer.
    static Record RecordOf(const PromptRequest& request);

    mutable QMutex m_mutex;
    QList<int> m_script;
    QList<QPair<int, QString>> m_secrets;
    std::function<int(const PromptRequest&)> m_answerer;
    QList<Record> m_records;
};

// The prompter every box goes through. The headless one is used until another is installed.
Prompter& CurrentPrompter();
// Installs a prompter (not owned); null goes back to the headless one. Returns the previous one.
Prompter* SetPrompter(Prompter* prompter);

// Whether the program runs with a display and may show windows of its own (set at start-up).
// Without one, texts that a window would show go to standard error only.
void SetInteractive(bool interactive);
bool IsInteractive();

// Shows a box through the current prompter.
int MessageBox(QObject* owner, const QString& text, const QString& title, unsigned type);
// Asks for a secret through the current prompter.
int AskSecret(QObject* owner, const QString& text, const QString& title, QString* secret);

// Installs a prompter for the life of a scope.
class ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter* prompter) : m_previous(SetPrompter(prompter)) {}
    ~ScopedPrompter() { SetPrompter(m_previous); }
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    Prompter* m_previous;
};

} // namespace platform
