// DisplayProbe: whether a desktop window could be shown at all.
//
// True when an X display is named (DISPLAY) and a connection to it succeeds, or when a
// Wayland display is named (WAYLAND_DISPLAY), its socket accepts a connection and the
// Wayland platform of the window toolkit is installed. Checked before the toolkit
// starts, because the toolkit ends the process when it finds no display.
#pragma once

namespace quorvane::ui {

bool DisplayAvailable();

}  // namespace quorvane::ui
