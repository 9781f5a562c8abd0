// The Windows headers (base API and shell) as the platform layer uses them: lean, without min/max, and without the
// A/W macros whose names the platform interfaces use for their own methods.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#undef DeleteFile
#undef SetCurrentDirectory
#undef ShellExecute
