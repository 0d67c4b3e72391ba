// "Echo…": a feedback echo with a configuration window for its delay and feedback.

#include "filters/SoundFilter.h"
#include "filters/echo/echoline.h"
#include "filters/echo/echosettings.h"
#include "filters/echo/echowindow.h"

EchoSettings echo_settings;

extern "C" {

long InitEffect(_SampleInfo* info)
{
    if (info == nullptr || (info->bps != 1 && info->bps != 2) || info->channels < 1)
        return 1;
    // The record's address becomes the key by which ProcessData finds this run's line; 1 here
    // means the line's memory could not be had.
    return EchoLine::Begin(info, *info) != nullptr ? 0 : 1;
}

long ProcessData(void* data, unsigned long size, _SampleInfo* info)
{
    if (data == nullptr || info == nullptr || (info->bps != 1 && info->bps != 2))
        return 1;
    // With no line, or one that is busy or taken by another run, the piece passes through
    // unchanged and the answer is still 0.
    if (EchoLine* line = EchoLine::Find(info))
        line->TryProcess(info, data, size, *info);
    return 0;
}

BWindow* OpenConfigWindow(filter_image_id image, BLooper* target, _SampleInfo*)
{
    EchoWindow* window = new EchoWindow(image, BMessenger(target));
    window->Show();
    return window;
}

} // extern "C"
