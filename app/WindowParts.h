// What needs the GUI library, handed to the program by its window module. A run that shows no
// window never loads the module, so it loads no GUI library at all.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

struct WindowParts {
    // Changes whenever this record changes, so that a module of another build is not used.
    static constexpr int kVersion = 2;
    int version = kVersion;

    // The GUI application object for the library's argument vector, which the library keeps a
    // reference to: both must outlive the object.
    QCoreApplication* (*createApplication)(int& argc, char** argv) = nullptr;
    // Questions are shown on screen from now on.
    void (*startScreenPrompter)() = nullptr;
    // Runs the main dialog until it closes; arguments as the program got them (empty: window mode).
    // In window mode the window adds filesToOpen to its list when it opens, and takes the files
    // that later starts hand over.
    void (*runMainDialog)(const QStringList& arguments, const QStringList& filesToOpen) = nullptr;
    // Closes what the window left open (a help window) and takes the screen prompter away.
    void (*finish)() = nullptr;
};

// The parts built into the program's window library (the module's entry returns them; tests that
// show the window in-process use them directly).
const WindowParts* LinkedWindowParts();

// The module's one entry point, looked up by this name.
extern "C" const WindowParts* RastelleWindowParts();
inline constexpr char kWindowPartsSymbol[] = "RastelleWindowParts";
// The module's file name: beside pixolve in the build folder, in the program's library folder when
// installed.
inline constexpr char kWindowModuleName[] = "librastelle-window.so";
