/*
 * Test helpers for the Options dialog: a gtest printer for the settings record, a modal run that
 * hands control to a test body, and lookups of pages, tree items and buttons. Pages are found by
 * object name, which holds the page's template id in decimal.
 */
#include "tests/settings/OptionsHarness.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

// gtest uses this in failure messages; each format's fields print as resolution/colours.
void PrintTo(const ConversionSettings& s, std::ostream* os) {
    *os << "{nConvertArea " << s.nConvertArea << ", nFolder " << s.nFolder << ", nFileFormat "
        << s.nFileFormat << ", strFolder \"" << s.strFolder.toStdString() << "\", bExplorer " << s.bExplorer
        << ", bSeparate " << s.bSeparate << ", JPG " << s.JPGnResolution << '/' << s.JPGnColors << '/'
        << s.JPGnQuanlity << ", BMP " << s.BMPnResolution << '/' << s.BMPnColors << ", PNG "
        << s.PNGnResolution << '/' << s.PNGnColors << ", PCX " << s.PCXnResolution << '/' << s.PCXnColors
        << ", TIFF " << s.TIFFnResolution << '/' << s.TIFFnColors << ", PS " << s.PSnLanguageLevel << ", EPS "
        << s.EPSnLanguageLevel << ", time limit " << s.nTimeLimitSeconds << ", files at once "
        << s.nFilesAtOnce << ", bSmooth " << s.bSmooth << ", bKeepTree " << s.bKeepTree << '}';
}

namespace options {

int RunOptions(COptionDlg& dialog, const std::function<void()>& body) {
    return window_driver::DuringModal([&] { return dialog.DoModal(); },
                                      [&] {
                                          // If the dialog never becomes active, the test gets a
                                          // non-fatal failure and body is skipped.
                                          if (QTest::qWaitForWindowActive(&dialog))
                                              body();
                                          else
                                              ADD_FAILURE() << "the Options dialog did not become active";
                                          // A failed ASSERT in body returns early; rejecting here
                                          // still ends DoModal, which then returns Rejected.
                                          if (dialog.isVisible())
                                              dialog.reject();
                                      });
}

COptionPage* Page(COptionDlg& dialog, int templateId) {
    // Only direct children match, so templateId 148 finds the child page named "148" but no deeper
    // widget.
    return dialog.findChild<COptionPage*>(QString::number(templateId), Qt::FindDirectChildrenOnly);
}

QList<int> VisiblePages(COptionDlg& dialog) {
    QList<int> shown;
    for (COptionPage* page : dialog.findChildren<COptionPage*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (page->isVisible())
            shown << page->objectName().toInt();
    }
    return shown;
}

bool ClickTreeItem(COptionDlg& dialog, const QString& text) {
    QTreeWidget* tree = dialog.tree();
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    // No match or several matches give false without clicking.
    if (found.size() != 1)
        return false;
    tree->scrollToItem(found[0]);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
    // True only if the click made that item current.
    return tree->currentItem() == found[0];
}

void Press(QWidget* parent, int id) {
    auto* button = window_driver::FindById<QPushButton>(parent, id);
    // These ASSERTs return from Press, so a missing or disabled button is never clicked.
    ASSERT_NE(button, nullptr) << "button " << id;
    ASSERT_TRUE(button->isEnabled()) << "button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace options
