/*
 * Supports the About, banner, link and help tests with a counted beep hook, recording shell
 * scripts, widget pictures and colour probes, a modal-run helper and the fixture teardown. A
 * FakeProgram script writes its arguments to a .part file and renames it, so the record file only
 * ever appears complete; it then may block on a named pipe, and only after that appends "ended" to
 * its runs file. ran() and arguments() therefore see a run once its arguments are written, and
 * runs() sees it only once it has finished. Release() relies on that order: it waits for the
 * record, then opens the pipe.
 */
#include "tests/about/AboutTestUtil.h"

#include "tests/support/WindowDriver.h"

#include "about/HtmlHelp.h"
#include "about/XHyperLink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <sys/stat.h>

namespace about_test {

// The hook captures a copy of the shared counter, so it stays valid for as long as anything holds
// it, even after this recorder is gone. The hook that was installed before is kept so the
// destructor can put it back.
BeepRecorder::BeepRecorder() {
    m_previous = SetMessageBeep([count = m_count] { ++*count; });
}

// Reinstates the earlier hook, so each test's beeps stop being counted when its fixture ends.
BeepRecorder::~BeepRecorder() {
    SetMessageBeep(m_previous);
}

// For folder F and name xdg-open, the files are F/xdg-open, F/xdg-open.args, F/xdg-open.runs and,
// only when gated, the pipe F/xdg-open.gate. An ungated program keeps m_gate empty, and Release()
// checks for that.
FakeProgram::FakeProgram(const QString& folder, const QString& name, int exitCode, bool onPath, bool gated)
    : m_path(folder + QLatin1Char('/') + name),
      m_record(folder + QLatin1Char('/') + name + QStringLiteral(".args")),
      m_runs(folder + QLatin1Char('/') + name + QStringLiteral(".runs")),
      m_gate(gated ? folder + QLatin1Char('/') + name + QStringLiteral(".gate") : QString()) {
    // The folder must exist before the pipe and the script can be made in it.
    QDir().mkpath(folder);
    if (gated) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(m_gate).constData(), 0600), 0) << m_gate.toStdString();
    }
    // The script's steps: empty the .part file, append each argument on its own line, move .part
    // onto the record, then read the gate if there is one, append "ended" to the runs file and
    // exit with exitCode. The placeholders are %1 record, %2 exit code, %3 the optional gate read
    // and %4 runs file.
    QFile script(m_path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate)) << m_path.toStdString();
    // The gate is a pipe: reading it waits until Release() writes a line.
    script.write(QStringLiteral("#!/bin/sh\n"
                                ": > '%1.part'\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1.part'; done\n"
                                "mv '%1.part' '%1'\n"
                                "%3"
                                "echo ended >> '%4'\n"
                                "exit %2\n")
                     .arg(m_record)
                     .arg(exitCode)
                     .arg(gated ? QStringLiteral("read line < '%1'\n").arg(m_gate) : QString())
                     .arg(m_runs)
                     .toUtf8());
    script.close();
    // Owner-only read, write and execute, so the script can be started by path or through PATH.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The folder goes in front of the inherited PATH, so a lookup by name finds this script before
    // any other program of that name. The setting is held in m_pathVariable for the object's
    // lifetime.
    if (onPath)
        m_pathVariable = std::make_unique<testing_support::ScopedEnv>("PATH", QFile::encodeName(folder) +
                                                                                  ':' + qgetenv("PATH"));
}

bool FakeProgram::ran() const {
    return QFile::exists(m_record);
}

// The trailing newline is dropped before splitting. Arguments "a" and "b" are stored as "a\nb\n",
// which reads back as ["a", "b"]. One empty argument is stored as "\n", which reads back as [""].
// A missing record, or a run with no arguments, reads as an empty list.
QStringList FakeProgram::arguments() const {
    const QString text = QString::fromUtf8(testing_support::ReadFile(m_record));
    return text.isEmpty() ? QStringList() : text.chopped(1).split(QLatin1Char('\n'));
}

// Counts "ended" lines, one per finished run. A gated run counts 0 until Release() lets it reach
// that line.
int FakeProgram::runs() const {
    return int(testing_support::ReadFile(m_runs).count('\n'));
}

// Polls every 10 ms, up to 20 s, with qWait so that events keep being processed while the program
// starts.
void FakeProgram::Release() const {
    if (m_gate.isEmpty())
        return;
    const QDeadlineTimer deadline(20000);
    while (!ran() && !deadline.hasExpired())
        QTest::qWait(10);
    if (!ran()) {
        ADD_FAILURE() << m_path.toStdString() << " was never started";
        return;
    }
    // Opening the pipe for writing waits until the program has opened it for reading.
    QFile gate(m_gate);
    // Unbuffered, so "go\n" goes straight into the pipe and ends the script's read without waiting
    // for a flush or close.
    EXPECT_TRUE(gate.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) << m_gate.toStdString();
    gate.write("go\n");
}

// Walks every fragment of every block. The cursor is put at the middle of the first fragment whose
// anchor is href, so its cursor rectangle falls inside the link rather than on an edge. For
// example, a fragment at position 10 with length 8 gives position 14.
QTextCursor FindLink(QTextDocument* document, const QString& href) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() == href) {
                QTextCursor cursor(document);
                cursor.setPosition(fragment.position() + fragment.length() / 2);
                return cursor;
            }
        }
    }
    return QTextCursor();
}

QImage Picture(QWidget* widget) {
    // RGB32 makes every pixel read as an opaque 0xffRRGGBB value, whatever format the grab had.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A null QRect united with a one-pixel rect becomes that rect, so the box grows from the first
// match. With no matches the result stays a null rect.
QRect InkBox(const QImage& image, const std::function<bool(QRgb)>& matches) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (matches(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Distance is the sum of the absolute red, green and blue differences from the top-left pixel. On
// a tie the first pixel found in row order wins. A widget painted in one colour returns that
// background colour.
QColor TextColour(QWidget* widget) {
    const QImage image = Picture(widget);
    const QRgb background = image.pixel(0, 0);
    QRgb farthest = background;
    int distance = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int d = std::abs(qRed(pixel) - qRed(background)) +
                          std::abs(qGreen(pixel) - qGreen(background)) +
                          std::abs(qBlue(pixel) - qBlue(background));
            if (d > distance) {
                distance = d;
                farthest = pixel;
            }
        }
    }
    return QColor(farthest);
}

// The zero-delay timer fires only once exec() has started its event loop, so body runs while the
// dialog is up and modal. body is copied into the lambda. A failed ASSERT inside body only leaves
// body, so the dialog is still accepted and exec() still returns.
int RunModal(QDialog& dialog, const std::function<void()>& body) {
    QTimer::singleShot(0, &dialog, [&dialog, body] {
        body();
        dialog.accept();
    });
    return dialog.exec();
}

QString SaveScreenshot(QWidget* widget, const QString& name) {
    return window_driver::SaveScreenshot(widget, name);
}

// Closes every help window a test opened, so none is still around, and found by HtmlHelpWindow, in
// the next test.
AboutTest::~AboutTest() {
    HtmlHelp(nullptr, QString(), HH_CLOSE_ALL);
}

} // namespace about_test
