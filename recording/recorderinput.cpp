// The recorder's choice of input: the "Source" menu built from the live physical inputs and
// their parameter webs, and the switch to the chosen node and input.

#include "recording/recorder.h"

#include "app/codes.h"
#include "platform/app/Message.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/media/MediaRoster.h"

#include <cstring>

void DolmetsRecorder::RefreshInputs()
{
    if (roster != nullptr)
        roster->RefreshInputs();
}

void DolmetsRecorder::BuildInputMenu(BMenu* menu)
{
    if (roster == nullptr || menu == nullptr)
        return;
    // Each entry owns its parameter web and points at a mux inside it, so clearing drops both
    // together.
    mux_param.clear(); // the menu is built anew
    media_format output;
    output.type = B_MEDIA_RAW_AUDIO;
    output.u.raw_audio = media_raw_audio_format::wildcard;
    live_node_info nodes[kMaxLiveNodes];
    int32 count = kMaxLiveNodes;
    if (roster->GetLiveNodes(nodes, &count, nullptr, &output, nullptr,
                             B_BUFFER_PRODUCER | B_PHYSICAL_INPUT) != B_OK)
        return;
    // count went in as the room in nodes and came back as the number found; the clamp keeps the
    // loop inside the array whatever was returned.
    count = std::min(count, kMaxLiveNodes);
    for (int32 n = 0; n < count; ++n) {
        auto* submenu = new BMenu(nodes[n].name);
        BuildInputSubMenu(nodes[n], submenu);
        submenu->SetRadioMode(true);
        menu->AddItem(submenu);
    }
}

// Walks the web once: physical inputs become items numbered from 0 in web order, and the mux tells
// which one is in use. The item number doubles as the mux value: if the mux reads 1, the second
// item is marked, and choosing that item sends index 1, which SetInput() writes to the mux.
void DolmetsRecorder::BuildInputSubMenu(const live_node_info& node, BMenu* submenu)
{
    int32 current = -1;
    BParameterWeb* web = nullptr;
    if (roster == nullptr || roster->GetParameterWebFor(node.node, &web) != B_OK || web == nullptr)
        return;
    // The entry owns the web from here on, so a node without a mux has its web deleted on return.
    MuxEntry mux{node.node.node, std::unique_ptr<BParameterWeb>(web), nullptr};
    int32 k = 0;
    for (int32 p = 0; p < web->CountParameters(); ++p) {
        BParameter* parameter = web->ParameterAt(p);
        if (std::strcmp(parameter->Kind(), B_WEB_PHYSICAL_INPUT) == 0) {
            auto* message = new BMessage(MSG_SELECT_INPUT);
            message->AddData(kFieldNode, B_RAW_TYPE, &node.node, sizeof node.node);
            message->AddInt32(kFieldIndex, k++);
            submenu->AddItem(new BMenuItem(parameter->Name(), message));
        } else if (std::strcmp(parameter->Kind(), B_INPUT_MUX) == 0) {
            mux.parameter = parameter;
            int32 value = -1;
            size_t size = sizeof value;
            current = parameter->GetValue(&value, &size, nullptr) == B_OK && size == sizeof value
                          ? value
                          : -1;
        }
    }
    // Marked only after the loop, as the mux may come before the inputs in the web. -1 means no
    // mux or no readable value.
    if (current != -1 && current < submenu->CountItems())
        submenu->ItemAt(current)->SetMarked(true);
    if (mux.parameter != nullptr)
        mux_param.push_back(std::move(mux));
}

// The checks come before StopStreaming(), so a message without usable fields, or a mixer without a
// free output, leaves the present input running.
void DolmetsRecorder::SetInput(BMessage* message)
{
    if (message->what == MSG_SELECT_MIXER_OUTPUT) {
        if (roster == nullptr)
            return;
        media_node output;
        if (roster->GetAudioOutput(&output) != B_OK)
            return;
        media_output free_output;
        int32 count = 0;
        if (roster->GetFreeOutputsFor(output, &free_output, 1, &count, B_MEDIA_RAW_AUDIO) != B_OK ||
            count < 1)
            return;
        StopStreaming();
        source_node = output;
        StartStreaming();
        return;
    }
    const void* data = nullptr;
    ssize_t size = 0;
    int32 index = 0;
    if (message->FindData(kFieldNode, B_RAW_TYPE, &data, &size) != B_OK ||
        size != ssize_t(sizeof(media_node)) || message->FindInt32(kFieldIndex, &index) != B_OK)
        return;
    StopStreaming();
    std::memcpy(&source_node, data, sizeof source_node);
    // The mux is switched between stop and start, so streaming resumes on the new input; without a
    // mux the index is not used.
    if (BParameter* mux = MuxParameterFor(source_node.node))
        mux->SetValue(&index, sizeof index, system_time());
    StartStreaming();
}
