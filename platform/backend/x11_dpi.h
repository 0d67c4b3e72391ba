#pragma once
// The resolution an X display asks of its programs: the desktop's Xft.dpi resource, else the
// screen's own (its size in pixels over its size in millimetres). libX11 is loaded when first
// needed, as SDL itself loads it.

#include <string>

// Dots per inch of the display DISPLAY names; 0 when it cannot be opened or tells nothing.
float x11_dpi();
// The Xft.dpi value of a resource database's text (as xrdb loads it); 0 when it has none.
float xft_dpi_in(const std::string& resources);
