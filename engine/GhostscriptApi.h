// The binding to Ghostscript's interpreter API: the library is found, loaded and given one
// interpreter instance per converted file, then unloaded again.
#pragma once

#include "platform/SharedLibrary.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <vector>

// A library loaded at run time, with the two paths the locator gave for it.
class CModule {
public:
    CModule() = default;
    virtual ~CModule();
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    // Locates Ghostscript and loads its library; tells the user when none can be found.
    void LoadModule();
    bool IsLoaded() const { return hModule.IsLoaded(); }

    platform::SharedLibrary hModule;
    QString strDllPath; // the library file
    QString strLibPath; // Ghostscript's search path for its initialisation files and fonts; may be empty
};

// Ghostscript's entry points, declared from its documented interface.
using GsStdinFn = int (*)(void* caller, char* buffer, int length);
using GsStdoutFn = int (*)(void* caller, const char* text, int length);
using gsapi_new_instance_t = int (*)(void** instance, void* caller);
using gsapi_delete_instance_t = void (*)(void* instance);
using gsapi_set_stdio_t = int (*)(void* instance, GsStdinFn in, GsStdoutFn out, GsStdoutFn err);
using gsapi_init_with_args_t = int (*)(void* instance, int argc, char** argv);
using gsapi_exit_t = int (*)(void* instance);

// Set while a binding holds a live interpreter instance: at most one exists in the process.
extern std::atomic<bool> bGsInstanceActive;

class CAPI : public CModule {
public:
    // Loads the library, looks up its entry points and creates the interpreter instance. When
    // any step fails the binding stays inert and a run on it fails without calling anything.
    CAPI();
    // Ends the interpreter (which completes the output files) and unloads the library.
    ~CAPI() override;

    // Appends one element to the argument vector; an empty text adds nothing.
    void AddArg(const QByteArray& text);
    void AddArgW(const QString& text);
    // Hands the vector to the interpreter and empties it. True when Ghostscript reported success.
    bool InitWithArgs();

    // The names looked up; a library that lacks any of them is not used.
    static const char* const kEntryPointNames[13];
    // The element the interpreter takes as its program name and skips.
    static constexpr const char* kProgramName = "pixolve";

    void* pInstance = nullptr;
    int nStdioResult = 0;
    bool bReady = false;
    std::vector<QByteArray> arrArgs;
    int nArgc = 0;
    void* entryPoints[13] = {};
    int nRangeFirst = 0;     // first page to render; 0 for every page
    int nRangeLast = 0;      // last page to render; 0 for every page
    bool bPageFiles = false; // the output name carries the page-number pattern

private:
    template <typename F> F Entry(int index) const { return reinterpret_cast<F>(entryPoints[index]); }
    bool m_holdsMark = false;
    bool m_ran = false;
};

// The standard streams of the interpreter: no input, and what it prints goes to the sink set
// with SetGhostscriptOutputSink (discarded when none is set).
int GsStdIn(void* caller, char* buffer, int length);
int GsStdOut(void* caller, const char* text, int length);

// Where the interpreter's messages go; one sink for the process, as one interpreter runs at a time.
using GhostscriptOutputSink = void (*)(const char* text, int length);
void SetGhostscriptOutputSink(GhostscriptOutputSink sink);
