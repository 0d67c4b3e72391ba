#pragma once
// BParameter: one control of a node's parameter web. Its value lives in the node: GetValue
// asks the node through its control port and waits for the answer; SetValue sends the new
// value, stamped with a performance time, and does not wait.

#include "platform/media/MediaDefs.h"

#include <string>
#include <utility>
#include <vector>

class BParameterWeb;

class BParameter
{
public:
    enum media_parameter_type
    {
        B_NULL_PARAMETER,     // no value: a label such as a physical input
        B_DISCRETE_PARAMETER, // one of a list of int32 values, e.g. an input selector
    };

    media_parameter_type Type() const { return type; }
    BParameterWeb* Web() const { return web; }
    int32 ID() const { return id; }
    const char* Name() const { return name.c_str(); }
    // One of the kind strings of ParameterWeb.h (the same pointer), or the node's own.
    const char* Kind() const { return kind; }
    media_type MediaType() const { return media; }

    // Copies the node's value into buffer (*io_size bytes available; set to the size
    // stored) and the time it was last set into *when (may be null).
    status_t GetValue(void* buffer, size_t* io_size, bigtime_t* when);
    status_t SetValue(const void* buffer, size_t size, bigtime_t when);

    // The choices of a discrete parameter.
    int32 CountItems() const { return int32(items.size()); }
    const char* ItemNameAt(int32 index) const;
    int32 ItemValueAt(int32 index) const;
    status_t AddItem(int32 value, const char* item_name);

private:
    friend class BParameterWeb;
    BParameter(BParameterWeb* web, media_parameter_type type, int32 id, media_type media,
               const char* name, const char* kind);

    BParameterWeb* const web;
    const media_parameter_type type;
    const int32 id;
    const media_type media;
    const std::string name;
    const char* kind;
    std::string own_kind; // backs kind when it is not a known one
    std::vector<std::pair<int32, std::string>> items;
};
