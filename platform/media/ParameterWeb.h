#pragma once
// BParameterWeb: the controls a node offers, in order. A node builds its web and hands it to
// BControllable::SetParameterWeb; BMediaRoster::GetParameterWebFor gives callers a copy of it
// whose parameters talk to the node. Whoever gets a web deletes it.

#include "platform/media/Parameter.h"

#include <memory>
#include <vector>

// Parameter kinds. Kind() answers these very pointers, so == and strcmp both work.
inline constexpr const char B_GENERIC[] = "";
inline constexpr const char B_WEB_PHYSICAL_INPUT[] = "BWebPhysicalInput";
inline constexpr const char B_WEB_PHYSICAL_OUTPUT[] = "BWebPhysicalOutput";
inline constexpr const char B_INPUT_MUX[] = "BInputMux";

class BParameterWeb
{
public:
    BParameterWeb() = default;
    BParameterWeb(const BParameterWeb&) = delete;
    BParameterWeb& operator=(const BParameterWeb&) = delete;

    media_node Node() const { return node; }
    int32 CountParameters() const { return int32(parameters.size()); }
    BParameter* ParameterAt(int32 index) const;

    BParameter* MakeNullParameter(int32 id, media_type media, const char* name, const char* kind);
    BParameter* MakeDiscreteParameter(int32 id, media_type media, const char* name,
                                      const char* kind);

    // The web as bytes and back (for the control port); Flatten answers the size written or
    // B_NO_MEMORY when size is too small; Unflatten replaces the parameters and the node.
    ssize_t Flatten(void* buffer, size_t size) const;
    status_t Unflatten(const void* buffer, size_t size);

private:
    friend class BControllable;

    BParameter* Add(BParameter::media_parameter_type type, int32 id, media_type media,
                    const char* name, const char* kind);

    media_node node;
    std::vector<std::unique_ptr<BParameter>> parameters;
};
