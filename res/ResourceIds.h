// Numbers of the dialog templates, controls, commands, icons and strings.
#pragma once

namespace res {

// Dialog templates.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MAIN = 102;

// Icons.
constexpr int IDR_MAINFRAME = 128;

// Controls of the main dialog.
constexpr int IDC_FILELIST = 1001;

} // namespace res
