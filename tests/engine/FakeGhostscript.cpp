// A stand-in for Ghostscript's interpreter library that records how the binding drives it.
//
// Every call appends a line with the function's name to the file named by FAKEGS_RECORD (nothing
// is recorded when it is not set); gsapi_init_with_args also records each element of its vector
// on a line "arg:<element>", then calls the standard-stream callbacks it was given and records
// what they returned ("stdout=<returned>/<length>", "stderr=<returned>/<length>", "stdin=<returned>")
// and returns the number in FAKEGS_RESULT (0 when not set); a run that succeeds writes the file
// its -sOutputFile names (a complete PNG file for a PNG device), unless FAKEGS_WRITE is "0". Its
// standard output says it drew page 1. With FAKEGS_HANG set to "1" it never returns from
// gsapi_init_with_args, as an interpreter caught in a loop would not. FAKEGS_REJECT makes it
// refuse to open the document (see gsapi_init_with_args). Loading and unloading the library are
// recorded as "load" and "unload". A call with an instance other than the one handed out records
// " wrong-instance" after its name.
//
// Built a second time with FAKEGS_WITHOUT_POLL, which leaves gsapi_set_poll out.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#define FAKEGS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using StdinFn = int (*)(void* caller, char* buffer, int length);
using StdoutFn = int (*)(void* caller, const char* text, int length);

int g_instance;
StdinFn g_stdin = nullptr;
StdoutFn g_stdout = nullptr;
StdoutFn g_stderr = nullptr;

// Writes a small file under the name Ghostscript would use: "%%" is one '%', "%04d" the number 1.
// A PNG device writes the smallest complete PNG file, any other a line of text.
void WriteOutput(const char* name, bool png) {
    std::string path;
    for (const char* p = name; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            path += '%';
            ++p;
        } else if (std::strncmp(p, "%04d", 4) == 0) {
            path += "0001";
            p += 3;
        } else {
            path += *p;
        }
    }
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\0IEND\xae\x42\x60\x82";
        if (png)
            std::fwrite(kPng, 1, sizeof kPng - 1, file);
        else
            std::fputs("stand-in output\n", file);
        std::fclose(file);
    }
}

void Record(const char* text, const char* detail = "") {
    const char* path = std::getenv("FAKEGS_RECORD");
    if (!path || !*path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s%s\n", text, detail);
        std::fclose(file);
    }
}

void RecordCall(const char* name, void* instance) {
    Record(name, instance == &g_instance ? "" : " wrong-instance");
}

void RecordNumbers(const char* name, int returned, int length) {
    char line[64];
    std::snprintf(line, sizeof line, "%s=%d/%d", name, returned, length);
    Record(line);
}

__attribute__((constructor)) void OnLoad() {
    Record("load");
}

__attribute__((destructor)) void OnUnload() {
    Record("unload");
}

} // namespace

FAKEGS_EXPORT int gsapi_new_instance(void** instance, void* caller) {
    Record("gsapi_new_instance", *instance || caller ? " bad-arguments" : "");
    *instance = &g_instance;
    return 0;
}

FAKEGS_EXPORT void gsapi_delete_instance(void* instance) {
    RecordCall("gsapi_delete_instance", instance);
    g_stdin = nullptr;
    g_stdout = g_stderr = nullptr;
}

FAKEGS_EXPORT int gsapi_set_stdio(void* instance, StdinFn in, StdoutFn out, StdoutFn err) {
    RecordCall("gsapi_set_stdio", instance);
    g_stdin = in;
    g_stdout = out;
    g_stderr = err;
    return 0;
}

#ifndef FAKEGS_WITHOUT_POLL
FAKEGS_EXPORT int gsapi_set_poll(void* instance, int (*)(void*)) {
    RecordCall("gsapi_set_poll", instance);
    return 0;
}
#endif

FAKEGS_EXPORT int gsapi_set_display_callback(void* instance, void*) {
    RecordCall("gsapi_set_display_callback", instance);
    return 0;
}

FAKEGS_EXPORT int gsapi_init_with_args(void* instance, int argc, char** argv) {
    RecordCall("gsapi_init_with_args", instance);
    for (int i = 0; i < argc; ++i)
        Record("arg:", argv[i]);
    // FAKEGS_REJECT "new" stands for a document that only Ghostscript's older PDF reader opens,
    // "both" for one that neither opens.
    const char* reject = std::getenv("FAKEGS_REJECT");
    bool older = false;
    for (int i = 0; i < argc; ++i)
        older = older || std::strcmp(argv[i], "-dNEWPDF=false") == 0;
    if (reject && (std::strcmp(reject, "both") == 0 || (std::strcmp(reject, "new") == 0 && !older))) {
        static const char text[] = "   **** Error: Couldn't initialise file.\n   No pages will be processed "
                                   "(FirstPage > LastPage).\n";
        if (g_stderr)
            g_stderr(nullptr, text, int(sizeof text - 1));
        return 0;
    }
    if (g_stdout) {
        static const char text[] = "Processing pages 1 through 1.\nPage 1\n";
        RecordNumbers("stdout", g_stdout(nullptr, text, int(sizeof text - 1)), int(sizeof text - 1));
    }
    if (g_stderr) {
        static const char text[] = "**** Error: stand-in warning\n";
        RecordNumbers("stderr", g_stderr(nullptr, text, int(sizeof text - 1)), int(sizeof text - 1));
    }
    if (g_stdin) {
        char buffer[128];
        std::memset(buffer, 0, sizeof buffer);
        char line[64];
        std::snprintf(line, sizeof line, "stdin=%d", g_stdin(nullptr, buffer, int(sizeof buffer)));
        Record(line);
    }
    const char* hang = std::getenv("FAKEGS_HANG");
    if (hang && std::strcmp(hang, "1") == 0) {
        Record("hanging");
        for (;;)
            ::pause();
    }
    const char* result = std::getenv("FAKEGS_RESULT");
    const int code = result && *result ? std::atoi(result) : 0;
    // Like the real interpreter, a successful run writes its output file (the first page's file
    // of a per-page name), unless FAKEGS_WRITE is "0".
    const char* write = std::getenv("FAKEGS_WRITE");
    if (code >= 0 && !(write && std::strcmp(write, "0") == 0)) {
        bool png = false;
        for (int i = 0; i < argc; ++i)
            png = png || std::strncmp(argv[i], "-sDEVICE=png", 12) == 0;
        for (int i = 0; i < argc; ++i) {
            if (std::strncmp(argv[i], "-sOutputFile=", 13) == 0)
                WriteOutput(argv[i] + 13, png);
        }
    }
    return code;
}

FAKEGS_EXPORT int gsapi_run_string_begin(void* instance, int, int*) {
    RecordCall("gsapi_run_string_begin", instance);
    return 0;
}

FAKEGS_EXPORT int gsapi_run_string_continue(void* instance, const char*, unsigned int, int, int*) {
    RecordCall("gsapi_run_string_continue", instance);
    return 0;
}

FAKEGS_EXPORT int gsapi_run_string_end(void* instance, int, int*) {
    RecordCall("gsapi_run_string_end", instance);
    return 0;
}

FAKEGS_EXPORT int gsapi_run_string_with_length(void* instance, const char*, unsigned int, int, int*) {
    RecordCall("gsapi_run_string_with_length", instance);
    return 0;
}

FAKEGS_EXPORT int gsapi_run_string(void* instance, const char*, int, int*) {
    RecordCall("gsapi_run_string", instance);
    return 0;
}

FAKEGS_EXPORT int gsapi_run_file(void* instance, const char*, int, int*) {
    RecordCall("gsapi_run_file", instance);
    return 0;
}

FAKEGS_EXPORT int gsapi_exit(void* instance) {
    RecordCall("gsapi_exit", instance);
    return 0;
}
