// DisplayProbe: whether a desktop window could be shown at all.
//
// True when an X display is named (DISPLAY) and a connection to it succeeds, or when a
// Wayland display is named (WAYLAND_DISPLAY), its socket accepts a connection and the
// Wayland platform of the window toolkit is installed. Checked before the toolkit
// starts, because the toolkit ends the process when it finds no display.
//
// An X server with no other client resets itself when its last client leaves, and
// refuses connections meanwhile: the probe's connection therefore stays open until
// ReleaseDisplayProbe, which is called once the toolkit has connected.
#pragma once

namespace quorvane::ui {

bool DisplayAvailable();
void ReleaseDisplayProbe();

}  // namespace quorvane::ui
