/* LADSPA plugins for the tests: what the installed packages do not offer. */

#include <ladspa.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Four small LADSPA plugins share one instance struct and one set of lifecycle callbacks, and
   differ only in their port tables and run function. A host walks ladspa_descriptor to find them,
   instantiates one, connects a buffer to each port, activates it and then calls run per block. The
   run functions address ports by fixed index, so each port table must keep the order its run
   function expects. */
enum { kMaxFrames = 4096 };

typedef struct {
    /* Borrowed from the host and never freed here; four slots because test_lookahead has the most
       ports. */
    LADSPA_Data* ports[4];
    LADSPA_Data line[kMaxFrames]; /* test_lookahead's delay ring */
    unsigned long pos;
} Plugin;

static LADSPA_Handle instantiate(const LADSPA_Descriptor* d, unsigned long rate)
{
    (void)d;
    (void)rate;
    return calloc(1, sizeof(Plugin));
}

static void connect_port(LADSPA_Handle h, unsigned long port, LADSPA_Data* data)
{
    ((Plugin*)h)->ports[port] = data;
}

static void activate(LADSPA_Handle h)
{
    /* Leaves ports alone, since a host may connect them before activating; only the signal history
       is reset. */
    Plugin* p = (Plugin*)h;
    memset(p->line, 0, sizeof p->line);
    p->pos = 0;
}

static void cleanup(LADSPA_Handle h) { free(h); }

/* test_nan: ports bad (toggle), in, out. A copy, or not-a-number when bad is set. */
static void run_nan(LADSPA_Handle h, unsigned long n)
{
    Plugin* p = (Plugin*)h;
    for (unsigned long i = 0; i < n; i++)
        p->ports[2][i] = *p->ports[0] > 0.5f ? NAN : p->ports[1][i];
}

/* test_lookahead: ports frames, in, out, latency. The input delayed by `frames`, reported as
 * its latency. */
static void run_lookahead(LADSPA_Handle h, unsigned long n)
{
    Plugin* p = (Plugin*)h;
    unsigned long delay = (unsigned long)*p->ports[0];
    /* The ring holds 4096 samples, so 4095 is the longest delay: 4096 would land on the slot just
       written and give no delay. */
    if (delay >= kMaxFrames)
        delay = kMaxFrames - 1;
    for (unsigned long i = 0; i < n; i++) {
        /* Written before the read, so that a delay of 0 passes the current sample through. */
        p->line[p->pos] = p->ports[1][i];
        /* Adding kMaxFrames first keeps the index from dropping below zero: at pos 0 with delay
           333 it reads slot 3763, still zero after activate. */
        p->ports[2][i] = p->line[(p->pos + kMaxFrames - delay) % kMaxFrames];
        p->pos = (p->pos + 1) % kMaxFrames;
    }
    *p->ports[3] = (LADSPA_Data)delay;
}

/* test_generator: one audio output only; test_sidechain: two inputs, one output. */
static void run_silence(LADSPA_Handle h, unsigned long n)
{
    Plugin* p = (Plugin*)h;
    /* Port 0 must be the output in every table that uses this function; test_sidechain's inputs
       are never read. */
    for (unsigned long i = 0; i < n; i++)
        p->ports[0][i] = 0;
}

static const LADSPA_PortDescriptor nan_ports[] = {
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL, LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO};
static const char* const nan_names[] = {"Bad", "Input", "Output"};
static const LADSPA_PortRangeHint nan_hints[] = {
    {LADSPA_HINT_TOGGLED | LADSPA_HINT_DEFAULT_0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

static const LADSPA_PortDescriptor lookahead_ports[] = {
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL, LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_CONTROL};
/* By convention, hosts recognise a latency report by an output control port named "latency". */
static const char* const lookahead_names[] = {"Frames", "Input", "Output", "latency"};
static const LADSPA_PortRangeHint lookahead_hints[] = {
    {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_INTEGER |
         LADSPA_HINT_DEFAULT_100,
     0, kMaxFrames - 1},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0}};

static const LADSPA_PortDescriptor generator_ports[] = {LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO};
static const char* const generator_names[] = {"Output"};
static const LADSPA_PortRangeHint generator_hints[] = {{0, 0, 0}};

static const LADSPA_PortDescriptor sidechain_ports[] = {
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO};
static const char* const sidechain_names[] = {"Output", "Input", "Key"};
static const LADSPA_PortRangeHint sidechain_hints[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

/* The port count comes from sizeof, so ports must be a real array, not a pointer. */
#define DESCRIPTOR(id, label, name, ports, names, hints, run)                                      \
    {id,   label,     LADSPA_PROPERTY_HARD_RT_CAPABLE, name,    "Dolmets tests", "None",           \
     sizeof ports / sizeof ports[0], ports, names, hints, NULL, instantiate, connect_port,          \
     activate, run, NULL, NULL, NULL, cleanup}

static const LADSPA_Descriptor descriptors[] = {
    DESCRIPTOR(9901, "test_nan", "Test no numbers", nan_ports, nan_names, nan_hints, run_nan),
    DESCRIPTOR(9902, "test_lookahead", "Test lookahead", lookahead_ports, lookahead_names,
               lookahead_hints, run_lookahead),
    DESCRIPTOR(9903, "test_generator", "Test generator", generator_ports, generator_names,
               generator_hints, run_silence),
    DESCRIPTOR(9904, "test_sidechain", "Test side-chain", sidechain_ports, sidechain_names,
               sidechain_hints, run_silence),
};

const LADSPA_Descriptor* ladspa_descriptor(unsigned long index)
{
    /* Hosts count up from 0 until NULL: 0 to 3 give plugins, 4 ends the list. */
    return index < sizeof descriptors / sizeof descriptors[0] ? &descriptors[index] : NULL;
}
