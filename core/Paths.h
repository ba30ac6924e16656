// Path, file and shell utilities shared by the whole program. They keep no state and may be
// called from any thread.
#pragma once

#include <QString>

// Linux names files with bytes, which need not be UTF-8. Inside the program a path is a QString that
// keeps every byte: valid UTF-8 is decoded, and any other byte b is held as the lone surrogate
// U+DC00 + b, which no decoded text contains. NativePath gives the system's bytes back unchanged;
// ShownPath is what the user sees, with U+FFFD where a byte could not be decoded.
QString PathFromNative(const QByteArray& bytes);
QByteArray NativePath(const QString& path);
QString ShownPath(const QString& path);

// Folder of the program's executable, without a trailing separator ("" for an executable in "/").
QString GetModuleFolder();
// The folder of the program's data once it is installed (<prefix>/share/rastelle), found from the
// folder of the program (<prefix>/bin) as the build laid them out; without a trailing separator.
QString GetInstalledDataFolder(const QString& programFolder);
// True when the program in programFolder runs installed: its installed data folder exists, or the
// user may not write into programFolder. An installed program writes nothing into its own folder.
bool RunsInstalled(const QString& programFolder);
// A file the program ships, name: beside the program in programFolder when it is there (the build
// tree), else in the installed data folder when it is there; beside the program when neither has it.
QString FindProgramFile(const QString& programFolder, const QString& name);
// True when path names a regular file that can be opened for reading; a folder, a pipe or a
// device does not count.
bool FileExists(const QString& path);
// The user's folder for temporary files, ending in a separator; empty when there is none.
QString GetTempFolder();
// The folder of system-wide configuration files, without a trailing separator.
QString GetSystemFolder();
// The path ending in exactly one added '/' unless it ends in one already; "" gives "/".
QString AddTrailingSeparator(const QString& path);
// A destination for source: its base name plus suffix, with extension (given with its dot), in
// folder, or beside the source when folder is empty. Empty when extension is empty or the result
// could not be a file name here (a name over 255 bytes or a path over 4095 bytes).
QString BuildOutputPath(const QString& suffix, const QString& source, const QString& folder,
                        const QString& extension);
// True when the path's extension is one of the accepted input types (".pdf", any case).
bool IsAcceptedFileType(const QString& path);
// Opens a URL with the desktop, or failing that with the browser registered for "http"; tells
// the user to open it by hand when neither can be started.
void OpenUrl(const QString& url);
// Starts a command line without a shell and without waiting: 32 started, 2 not started, 3 empty.
int RunCommandLine(const QString& commandLine);

// The text shown when no browser can open a URL; %1 is the URL.
inline QString UrlCannotBeOpenedText() {
    return QStringLiteral("The url can't be opened, Please type \"%1\" in the browser address bar and press "
                          "Enter key to continue.");
}
