// Numbers of the dialog templates, controls, commands, menus, pictures and strings.
#pragma once

namespace res {

// Dialog templates.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MAIN = 102;
constexpr int IDD_COMMAND_USAGE = 174;

// Icons, bitmaps and menus.
constexpr int IDR_MAINFRAME = 128;
constexpr int IDB_TOOLBAR = 129;
constexpr int IDR_LIST_MENU = 183;

// Strings.
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDS_COPYRIGHT = 102;
constexpr int IDS_FILES_PANE = 103;
constexpr int IDS_CONVERTED_PANE = 104;

// Commands of the main window.
constexpr int ID_ADD_FILES = 105;
constexpr int ID_CONVERT = 106;
constexpr int ID_OPTIONS = 107;
constexpr int ID_HELP = 108;
constexpr int ID_ABOUT = 109;
constexpr int ID_EXIT = 112;
constexpr int ID_ADD_FOLDER = 113;
constexpr int ID_LOG = 115;
constexpr int ID_MENU_ADD_FILE = 32795;
constexpr int ID_MENU_REMOVE_FILE = 32796;
constexpr int IDM_ABOUTBOX = 16; // the About entry of the system menu

// Controls and bars of the main dialog.
constexpr int IDC_FILELIST = 1001;
constexpr int AFX_IDW_TOOLBAR = 0xE800;
constexpr int AFX_IDW_STATUS_BAR = 0xE801;

// The command-line usage dialog.
constexpr int IDC_USAGE_TEXT = 1004;

// The About dialog.
constexpr int IDC_ABOUT_TITLE = 1001;
constexpr int IDC_ABOUT_COPYRIGHT = 1002;
constexpr int IDC_HOMEPAGE = 1004;
constexpr int IDC_HELP_LINK = 1005;

// The framework's OK button.
constexpr int IDOK_BUTTON = 1;

// The General page of the Options dialog.
constexpr int IDC_KEEP_TREE = 1104;

// The progress dialog.
constexpr int IDC_PROGRESS = 1014;
constexpr int IDC_PROGRESS_TEXT = 1015;
constexpr int IDCANCEL_BUTTON = 2;

} // namespace res
