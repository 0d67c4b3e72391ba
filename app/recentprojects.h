#pragma once
// The projects opened or saved last, newest first, at most kRecentProjects: the file
// "recent-projects" of the state folder ($XDG_STATE_HOME/dolmets), one absolute path a line,
// written whole or not at all. Any thread may read and note at once.

#include "platform/support/SupportDefs.h"

#include <string>
#include <vector>

inline constexpr size_t kRecentProjects = 10;

// The list; empty when there is none. A damaged or unreadable file is ignored with one line
// on standard error; lines that are no absolute path are left out.
std::vector<std::string> recent_projects();
// Puts path first (once) and keeps the first kRecentProjects; B_OK or why the list could not
// be written (also told on standard error). A path that is not absolute, or holds a line
// break, is refused (B_BAD_VALUE).
status_t note_recent_project(const std::string& path);
