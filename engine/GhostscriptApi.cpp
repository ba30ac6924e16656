/*
 * Binds Ghostscript's interpreter library at run time. Constructing a CAPI loads the library
 * through CModule, resolves all thirteen entry points by name, creates one interpreter and routes
 * its streams to GsStdIn and GsStdOut. Arguments are then gathered with AddArg or AddArgW and
 * handed over once by InitWithArgs, and destruction exits and deletes the interpreter. The
 * bGsInstanceActive mark and the output sink are shared across the process, so a binding built
 * while another is live stays inert.
 */
#include "engine/GhostscriptApi.h"

#include "engine/GhostscriptLocator.h"
#include "platform/Prompt.h"

#include <QCoreApplication>

std::atomic<bool> bGsInstanceActive{false};

namespace {

// Positions in kEntryPointNames of the entry points called here; each must match its name's place
// in that array.
enum EntryIndex {
    kNewInstance = 0,
    kDeleteInstance = 1,
    kSetStdio = 2,
    kInitWithArgs = 5,
    kExit = 12,
};

// The title the program's own standard messages carry: the executable's name.
QString ApplicationTitle() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("pixolve") : name;
}

} // namespace

const char* const CAPI::kEntryPointNames[13] = {
    "gsapi_new_instance",
    "gsapi_delete_instance",
    "gsapi_set_stdio",
    "gsapi_set_poll",
    "gsapi_set_display_callback",
    "gsapi_init_with_args",
    "gsapi_run_string_begin",
    "gsapi_run_string_continue",
    "gsapi_run_string_end",
    "gsapi_run_string_with_length",
    "gsapi_run_string",
    "gsapi_run_file",
    "gsapi_exit",
};

CModule::~CModule() {
    hModule.Unload();
    strDllPath.clear();
    strLibPath.clear();
}

void CModule::LoadModule() {
    if (hModule.IsLoaded())
        return;
    if (LocateGhostscript(strLibPath, strDllPath)) {
        hModule.Load(strDllPath);
        return;
    }
    platform::MessageBox(nullptr, QStringLiteral("LoadModule failed."), ApplicationTitle(),
                         platform::MB_OK | platform::MB_ICONWARNING);
}

// Returning 0 tells the interpreter there is no input.
int GsStdIn(void*, char*, int) {
    return 0;
}

namespace {
std::atomic<GhostscriptOutputSink> g_outputSink{nullptr};
}

void SetGhostscriptOutputSink(GhostscriptOutputSink sink) {
    g_outputSink.store(sink);
}

// The whole length is reported as consumed even when no sink takes the text.
int GsStdOut(void*, const char* text, int length) {
    if (const GhostscriptOutputSink sink = g_outputSink.load(); sink && text && length > 0)
        sink(text, length);
    return length;
}

CAPI::CAPI() {
    // Another binding holds the interpreter, so this one loads nothing and stays inert.
    if (bGsInstanceActive.load())
        return;
    LoadModule();
    if (!hModule.IsLoaded())
        return;
    for (int i = 0; i < 13; ++i) {
        entryPoints[i] = hModule.Symbol(kEntryPointNames[i]);
        if (!entryPoints[i])
            return; // this and every later entry point stay null: the library is not used
    }
    Entry<gsapi_new_instance_t>(kNewInstance)(&pInstance, nullptr);
    if (!pInstance)
        return;
    // The mark is set only once the instance exists; m_holdsMark lets the destructor clear it only
    // when this binding set it.
    bGsInstanceActive.store(true);
    m_holdsMark = true;
    nStdioResult = Entry<gsapi_set_stdio_t>(kSetStdio)(pInstance, GsStdIn, GsStdOut, GsStdOut);
    bReady = nStdioResult == 0;
}

CAPI::~CAPI() {
    // The interpreter closes its output device in gsapi_exit, so it is called whenever it ran.
    if ((bReady || m_ran) && pInstance && entryPoints[kExit])
        Entry<gsapi_exit_t>(kExit)(pInstance);
    if (pInstance && entryPoints[kDeleteInstance])
        Entry<gsapi_delete_instance_t>(kDeleteInstance)(pInstance);
    pInstance = nullptr;
    if (m_holdsMark)
        bGsInstanceActive.store(false);
    arrArgs.clear();
}

void CAPI::AddArg(const QByteArray& text) {
    if (!text.isEmpty())
        arrArgs.push_back(text);
}

void CAPI::AddArgW(const QString& text) {
    if (!text.isEmpty())
        arrArgs.push_back(text.toLocal8Bit());
}

bool CAPI::InitWithArgs() {
    nArgc = int(arrArgs.size());
    if (!pInstance || !entryPoints[kInitWithArgs]) {
        arrArgs.clear();
        return false;
    }
    // Element 0 is the program's name, which the interpreter skips; the vector follows it.
    QByteArray program(kProgramName);
    std::vector<char*> argv;
    argv.reserve(arrArgs.size() + 2);
    argv.push_back(program.data());
    for (QByteArray& arg : arrArgs)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Set before the call so that the destructor calls gsapi_exit even when initialisation fails
    // partway.
    m_ran = true;
    const int code =
        Entry<gsapi_init_with_args_t>(kInitWithArgs)(pInstance, int(argv.size()) - 1, argv.data());
    // Cleared only after the call, because argv points into these buffers until it returns.
    arrArgs.clear();
    // -101 is the interpreter's "quit", which is no error.
    return code >= 0 || code == -101;
}
