/*
 * Sends every message box and secret question through one process-wide Prompter pointer, falling
 * back to a static HeadlessPrompter while none is installed. The pointer and the interactive flag
 * are atomics, so any thread may read or swap them. SetPrompter does not own what it installs, so
 * an installed prompter must outlive its use. ScriptedPrompter keeps its box script, queued secret
 * answers, answerer and records under one mutex. Ask takes the script first, then the answerer,
 * then the safe answer; AskSecret takes the secret queue, then SECRET_SKIP.
 */
#include "platform/Prompt.h"

#include <QMutexLocker>
#include <atomic>
#include <cstdio>

namespace platform {

namespace {

HeadlessPrompter& DefaultPrompter() {
    // A function-local static is built on first use, so it exists even for a box asked during
    // static initialisation.
    static HeadlessPrompter prompter;
    return prompter;
}

std::atomic<Prompter*> g_prompter{nullptr};
std::atomic<bool> g_interactive{false};

} // namespace

int SafeAnswer(unsigned type) {
    // Only the low four bits choose the buttons, so icon bits are ignored. Example: MB_YESNO |
    // MB_ICONQUESTION is 0x24, which masks to 0x4 and gives IDNO. MB_OKCANCEL and MB_RETRYCANCEL
    // both reach the default and give IDCANCEL.
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDCANCEL;
    }
}

QString AnswerName(int answer) {
    switch (answer) {
    case IDOK:
        return QStringLiteral("OK");
    case IDCANCEL:
        return QStringLiteral("Cancel");
    case IDABORT:
        return QStringLiteral("Abort");
    case IDRETRY:
        return QStringLiteral("Retry");
    case IDIGNORE:
        return QStringLiteral("Ignore");
    case IDYES:
        return QStringLiteral("Yes");
    case IDNO:
        return QStringLiteral("No");
    }
    // Any other number, such as a SecretAnswer or a scripted value, is shown as digits; for
    // example, 42 gives "42".
    return QString::number(answer);
}

int HeadlessPrompter::Ask(const PromptRequest& request) {
    // Example: title "Save", text "Keep changes?" and MB_YESNO write "Save: Keep changes? [No]".
    // The line is written in the local 8-bit encoding and flushed at once, so it appears before
    // anything that follows.
    const int answer = SafeAnswer(request.type);
    const QByteArray line = (request.title + QStringLiteral(": ") + request.text + QStringLiteral(" [") +
                             AnswerName(answer) + QStringLiteral("]\n"))
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    return answer;
}

int Prompter::AskSecret(const PromptRequest& request, QString* secret) {
    // Nobody can type one: said where a box would be, and skipped.
    PromptRequest told = request;
    // A prompter without a masked field shows the question as a plain OK box through the virtual
    // Ask, so a subclass's Ask decides how it appears. It then clears the caller's secret and
    // skips.
    told.type = MB_OK;
    Ask(told);
    if (secret)
        secret->clear();
    return SECRET_SKIP;
}

ScriptedPrompter::Record ScriptedPrompter::RecordOf(const PromptRequest& request) {
    Record record;
    record.owner = request.owner;
    // hadOwner is kept apart from owner because the QPointer becomes null once the owner is
    // destroyed; a test can still tell that the box had one.
    record.hadOwner = request.owner != nullptr;
    record.ownerName = request.owner ? request.owner->objectName() : QString();
    record.title = request.title;
    record.text = request.text;
    record.type = request.type;
    return record;
}

void ScriptedPrompter::AnswerSecret(int answer, const QString& secret) {
    QMutexLocker lock(&m_mutex);
    m_secrets.append({answer, secret});
}

int ScriptedPrompter::AskSecret(const PromptRequest& request, QString* secret) {
    Record record = RecordOf(request);
    QMutexLocker lock(&m_mutex);
    QString given;
    // Secret answers come from their own queue, separate from m_script. The record never holds the
    // text. It is handed out only for SECRET_GIVEN, so a queued SECRET_SKIP that carries text
    // still gives an empty secret.
    if (!m_secrets.isEmpty()) {
        const auto [answer, text] = m_secrets.takeFirst();
        record.answer = answer;
        given = text;
    } else {
        record.answer = SECRET_SKIP;
        record.scripted = false;
    }
    m_records.append(record);
    if (secret)
        *secret = record.answer == SECRET_GIVEN ? given : QString();
    return record.answer;
}

void ScriptedPrompter::Answer(int answer) {
    QMutexLocker lock(&m_mutex);
    m_script.append(answer);
}

void ScriptedPrompter::AnswerWith(std::function<int(const PromptRequest&)> answerer) {
    QMutexLocker lock(&m_mutex);
    m_answerer = std::move(answerer);
}

int ScriptedPrompter::Ask(const PromptRequest& request) {
    Record record = RecordOf(request);
    QMutexLocker lock(&m_mutex);
    if (!m_script.isEmpty()) {
        record.answer = m_script.takeFirst();
    } else if (m_answerer) {
        // The answerer may take its time (a test holding a thread in a question): boxes asked
        // meanwhile from other threads are not held up by it.
        const std::function<int(const PromptRequest&)> answerer = m_answerer;
        lock.unlock();
        record.answer = answerer(request);
        lock.relock();
    } else {
        record.answer = SafeAnswer(request.type);
        record.scripted = false;
    }
    m_records.append(record);
    return record.answer;
}

QList<ScriptedPrompter::Record> ScriptedPrompter::records() const {
    QMutexLocker lock(&m_mutex);
    return m_records;
}

int ScriptedPrompter::unscriptedCount() const {
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const Record& r : m_records)
        count += r.scripted ? 0 : 1;
    return count;
}

void ScriptedPrompter::Clear() {
    QMutexLocker lock(&m_mutex);
    m_records.clear();
    m_script.clear();
    m_answerer = nullptr;
}

Prompter& CurrentPrompter() {
    Prompter* prompter = g_prompter.load();
    // A null pointer, whether never set or reset, means the headless prompter.
    return prompter ? *prompter : DefaultPrompter();
}

Prompter* SetPrompter(Prompter* prompter) {
    // The previous prompter is returned so that ScopedPrompter can put it back.
    return g_prompter.exchange(prompter);
}

void SetInteractive(bool interactive) {
    g_interactive.store(interactive);
}

bool IsInteractive() {
    return g_interactive.load();
}

int MessageBox(QObject* owner, const QString& text, const QString& title, unsigned type) {
    return CurrentPrompter().Ask(PromptRequest{owner, title, text, type});
}

int AskSecret(QObject* owner, const QString& text, const QString& title, QString* secret) {
    // A secret question is always asked with OK and Cancel buttons.
    return CurrentPrompter().AskSecret(PromptRequest{owner, title, text, MB_OKCANCEL}, secret);
}

} // namespace platform
