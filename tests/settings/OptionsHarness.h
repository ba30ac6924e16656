// Running the Options dialog in tests: a modal run that starts once the dialog is the active
// window, its pages and controls found by id, and a readable print of the settings record.
#pragma once

#include "settings/ConversionSettings.h"
#include "settings/OptionDlg.h"
#include "tests/support/WindowDriver.h"

#include <QString>
#include <functional>
#include <ostream>

class QTreeWidgetItem;

void PrintTo(const ConversionSettings& settings, std::ostream* os);

namespace options {

// Runs the dialog with DoModal; body runs once the dialog is the active window. A dialog that body
// leaves open (after a failed assertion too) is cancelled. Returns what DoModal returned.
int RunOptions(COptionDlg& dialog, const std::function<void()>& body);

// A page by its template id (a direct child of the dialog), and a control of a page by its id.
COptionPage* Page(COptionDlg& dialog, int templateId);
template <typename T> T* Control(COptionDlg& dialog, int templateId, int id) {
    COptionPage* page = Page(dialog, templateId);
    return page ? page->findChild<T*>(QString::number(id)) : nullptr;
}

// The template ids of the pages the dialog shows now.
QList<int> VisiblePages(COptionDlg& dialog);

// Clicks the tree item with that text, as a user does; false when there is no such item.
bool ClickTreeItem(COptionDlg& dialog, const QString& text);
// Clicks the push button with that id among the dialog's controls.
void Press(QWidget* parent, int id);

// Fresh per-user folders, a scripted prompter and the default settings for every test; the
// settings go back to their zero state afterwards.
class OptionsTest : public window_driver::WindowTest {
protected:
    OptionsTest() { ApplyDefaultSettings(); }
    ~OptionsTest() override { g_settings = ConversionSettings{}; }
};

} // namespace options
