#pragma once
// How a save panel's name and its chosen type follow each other (see
// BFilePanel::SetSaveTypes).

#include "platform/interface/FilePanel.h"

#include <string>
#include <vector>

// The name with the extension of types[chosen]: an extension that one of the types has (in
// any case) is replaced, any other kept and the type's extension added. An empty name stays
// empty.
std::string name_for_save_type(const std::string& name, const std::vector<file_panel_type>& types,
                               int32 chosen);
// The type a name's extension asks for: chosen while its extension is chosen's own or none of
// the types'; otherwise the type with the name's extension at chosen's place in its run of
// types sharing an extension (the run's last when it is shorter).
int32 save_type_for_name(const std::string& name, const std::vector<file_panel_type>& types,
                         int32 chosen);
