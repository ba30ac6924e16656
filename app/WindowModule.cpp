// The window module's entry point: pixolve looks it up after loading the module.
#include "app/WindowParts.h"

extern "C" __attribute__((visibility("default"))) const WindowParts* RastelleWindowParts() {
    return LinkedWindowParts();
}
