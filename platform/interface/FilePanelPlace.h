#pragma once
// Opening a file panel where the user expects it: centred over the window it serves (kept
// inside the screen's work area), listing the folder last used for its kind of file (kept in
// the settings file as "folder.KIND"), else the fallback folder, else the home folder.

#include <string>

class BFilePanel;
class BWindow;

// Call with owner locked (or null: the panel keeps its place).
void show_file_panel(BFilePanel* panel, const BWindow* owner, const char* kind,
                     const std::string& fallback = "");
// Keeps folder as the last one used for kind (a folder that is not there is not kept); a
// settings file that cannot be written is told on standard error.
void remember_panel_folder(const char* kind, const std::string& folder);
// The folder show_file_panel lists for kind.
std::string panel_folder(const char* kind, const std::string& fallback = "");
