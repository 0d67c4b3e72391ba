#pragma once
// What the open panel lists for each kind of file: folders and project files (known by their
// first bytes), or folders and sound files (known by their name's extension or their "audio/"
// file type). Only regular files are looked into. The filters hold no state: one of each
// serves every panel.

#include "platform/interface/FilePanel.h"

class ProjectFilter : public BRefFilter
{
public:
    bool Filter(const entry_ref* ref, bool is_directory) override;
};

class SoundFileFilter : public BRefFilter
{
public:
    bool Filter(const entry_ref* ref, bool is_directory) override;
};

ProjectFilter& project_filter();
SoundFileFilter& sound_file_filter();
