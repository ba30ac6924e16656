/*
 * Tests the main dialog while it runs modally: Enter and Escape neither close it nor prompt,
 * exiting asks first both from the Exit command and from the close box, and the window gets its
 * title, size and icon. Each test calls DoModal through DuringModal, and the body ends the loop
 * itself by queuing a Yes answer and then requesting exit. The fixture's ScriptedPrompter answers
 * message boxes from queued answers and records each box shown. Tests then check how many boxes
 * appeared and what each one said.
 */
#include "mainwnd/TBListGuiBaseDlg.h"
#include "platform/Prompt.h"
#include "res/ResourceIds.h"
#include "tests/mainwnd/GuiTestUtil.h"
#include "tests/support/WindowInput.h"

#include <QApplication>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace platform;

namespace {

class MainDialogTest : public ::testing::Test {
protected:
    ScriptedPrompter prompter;
    // Declared after prompter, so it is built after it and destroyed before it while prompter
    // still exists.
    ScopedPrompter scope{&prompter};
};

TEST_F(MainDialogTest, EnterAndEscapeNeitherCloseTheWindowNorAsk) {
    CTBListGuiBaseDlg dialog;
    bool stillOpen = false;
    const int result =
        gui_test::DuringModal([&] { return dialog.DoModal(); },
                              [&] {
                                  QWidget* list = gui_test::FindById(&dialog, res::IDC_FILELIST);
                                  ASSERT_NE(list, nullptr);
                                  // The keys go first to the dialog and then to the list, so
                                  // neither the dialog's own handling nor the focused list's can
                                  // end the loop.
                                  for (QWidget* target : {static_cast<QWidget*>(&dialog), list}) {
                                      target->setFocus();
                                      for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
                                          window_input::KeyClick(target, key);
                                  }
                                  // Sampled inside the loop, before OnOK ends it, so it reflects
                                  // the effect of the keys alone.
                                  stillOpen = dialog.isVisible();
                                  // Queued before OnOK so the exit prompt gets Yes and DoModal can
                                  // return.
                                  prompter.Answer(IDYES);
                                  dialog.OnOK();
                              });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, IDOK);
    // The only box was the one of the Exit command.
    ASSERT_EQ(prompter.records().size(), 1);
}

// One way of asking to exit, and the code DoModal must return once Yes is given.
struct ExitCase {
    const char* name;
    bool viaCloseBox;
    int expectedResult;
};

class ExitConfirmationTest : public MainDialogTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitConfirmationTest, NoKeepsTheWindowAndYesEndsIt) {
    const ExitCase c = GetParam();
    CTBListGuiBaseDlg dialog;
    bool openAfterNo = false;
    // The same request is issued twice, so the No and the Yes answers each face an identical
    // prompt.
    auto requestExit = [&] {
        if (c.viaCloseBox)
            window_input::CloseFromTitleBar(&dialog);
        else
            dialog.OnOK();
    };
    const int result = gui_test::DuringModal([&] { return dialog.DoModal(); },
                                             [&] {
                                                 // No comes first: the window must survive it, and
                                                 // then Yes ends the loop, which gives the two
                                                 // records checked below.
                                                 prompter.Answer(IDNO);
                                                 requestExit();
                                                 openAfterNo = dialog.isVisible();
                                                 prompter.Answer(IDYES);
                                                 requestExit();
                                             });
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(result, c.expectedResult);
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), 2);
    for (const auto& record : records) {
        EXPECT_EQ(record.text, QStringLiteral("Do you want to exit?"));
        EXPECT_EQ(record.title, QStringLiteral("Rastelle"));
        // Masking keeps only the button-type bits, so icon or default-button flags in type do not
        // affect the check.
        EXPECT_EQ(record.type & MB_TYPEMASK, unsigned(MB_YESNO));
        EXPECT_EQ(record.owner.data(), &dialog);
    }
}

// The Exit command ends with IDOK, while the close box ends with IDCANCEL even after Yes.
INSTANTIATE_TEST_SUITE_P(Exit, ExitConfirmationTest,
                         ::testing::Values(ExitCase{"ExitCommand", false, IDOK},
                                           ExitCase{"CloseBox", true, IDCANCEL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainDialogTest, WindowIsTitledAndSizedFromItsTemplate) {
    CTBListGuiBaseDlg dialog;
    QString title;
    QSize size;
    gui_test::DuringModal([&] { return dialog.DoModal(); },
                          [&] {
                              title = dialog.windowTitle();
                              size = dialog.size();
                              prompter.Answer(IDYES);
                              dialog.OnOK();
                          });
    EXPECT_EQ(title, QStringLiteral("Rastelle"));
    // 414 x 262 dialog units: wider than high, and never a degenerate window.
    EXPECT_GT(size.width(), size.height());
    EXPECT_GT(size.height(), 200);
    EXPECT_FALSE(dialog.windowIcon().isNull());
}

} // namespace
