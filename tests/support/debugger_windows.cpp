// Whether a debugger watches this process, on Windows.
#include <windows.h>

#include "debugger.hpp"

bool debugger_attached() {
    return IsDebuggerPresent() != 0;
}
