// Helpers of the About, banner, link and help tests: a recorded beep, stand-in programs on PATH,
// pictures of widgets and their colours, screenshots.
#pragma once

#include "platform/Prompt.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

inline void PrintTo(const QColor& colour, std::ostream* os) {
    *os << "RGB(" << colour.red() << ',' << colour.green() << ',' << colour.blue() << ')';
}
inline void PrintTo(const QUrl& url, std::ostream* os) {
    *os << url.toString().toStdString();
}
inline void PrintTo(const QRect& rect, std::ostream* os) {
    *os << "QRect(" << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height() << ')';
}

namespace about_test {

// The cases of table-driven tests print as their names.
template <typename Case>
requires requires(const Case& c) {
    std::string(c.name);
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Counts the warning beeps of links for the life of the object.
class BeepRecorder {
public:
    BeepRecorder();
    ~BeepRecorder();
    int count() const { return *m_count; }

private:
    std::shared_ptr<int> m_count = std::make_shared<int>(0);
    std::function<void()> m_previous;
};

// A shell script that records its arguments, one a line, and ends with exitCode. With onPath it
// is found first on PATH under its name for the life of the object. A gated one, once it has
// recorded its arguments, waits until Release() lets it end.
class FakeProgram {
public:
    FakeProgram(const QString& folder, const QString& name, int exitCode, bool onPath, bool gated = false);
    QString path() const { return m_path; }
    bool ran() const;
    // The arguments of the last run; empty when it has not run.
    QStringList arguments() const;
    // How many runs have ended.
    int runs() const;
    // Lets the waiting run of a gated program end (waits until it has started, at most 20 s).
    void Release() const;

private:
    QString m_path;
    QString m_record;
    QString m_runs;
    QString m_gate;
    std::unique_ptr<testing_support::ScopedEnv> m_pathVariable;
};

// A child widget by its control id (objectName).
template <typename T = QWidget> T* FindById(QWidget* parent, int id) {
    return parent->findChild<T*>(QString::number(id));
}

// The picture a widget paints.
QImage Picture(QWidget* widget);
// The smallest rectangle holding every pixel that matches.
QRect InkBox(const QImage& image, const std::function<bool(QRgb)>& matches);
// The colour of a widget's text: its pixel that lies farthest from the background at its top-left
// corner (the widgets of these tests use text large enough to cover whole pixels).
QColor TextColour(QWidget* widget);

// A cursor in the middle of the first link to href in the document, or a null cursor.
QTextCursor FindLink(QTextDocument* document, const QString& href);

// Runs the dialog modally; body runs as soon as it is up, then the dialog is accepted.
int RunModal(QDialog& dialog, const std::function<void()>& body);

// Saves the picture of a widget as <build folder>/screenshots/<name>.png; returns the path.
QString SaveScreenshot(QWidget* widget, const QString& name);

// Fresh per-user and system folders, a scripted prompter and a recorded beep for every test.
class AboutTest : public ::testing::Test {
protected:
    ~AboutTest() override;
    testing_support::IsolatedEnvironment env;
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scope{&prompter};
    BeepRecorder beeps;
};

} // namespace about_test
