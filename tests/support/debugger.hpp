// Whether a debugger watches this process, each platform's way: debugger_linux.cpp or
// debugger_windows.cpp, of which the build compiles one. The alarm asks it before it rings.
#pragma once

// Tells whether a debugger is attached to this process now.
bool debugger_attached();
