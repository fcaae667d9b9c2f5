// Per-monitor DPI on Windows through whichever functions the system has, looked up at run
// time (older systems lack the newer ones): the process's awareness, a window's or a
// monitor's DPI, and the outer size of a window for a client size at a DPI.
// [gui thread] Windows only; include after <windows.h>.
#pragma once

namespace brimholt::window {

inline constexpr unsigned kDefaultDpi = 96;  // scale 1

// Makes the process per-monitor DPI aware (version 2 where the system has it, else version
// 1, else system aware). For programs that own their process (the standalone), never for
// plug-ins: the host decides for its process.
void make_process_dpi_aware();

// The DPI a window is drawn at: its own where the system tells it, else its monitor's, else
// the screen's.
unsigned dpi_for_window(HWND window);

// The DPI of the monitor nearest to a point on the desktop.
unsigned dpi_for_point(POINT point);

// The outer rectangle (at the origin) of a window whose client area is width x height,
// with its frame at the given DPI.
RECT outer_rect_for_client(int width, int height, DWORD style, DWORD ex_style, unsigned dpi);

}  // namespace brimholt::window
