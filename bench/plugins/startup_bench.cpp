// Start-up with many plugins installed: what the program's start waits for (the list started
// in the background and the first window's "Filters" menu) with no plugins and with 500, and
// the background work itself, a full scan beside a start from the cache.

#include "app/filterhost.h"
#include "platform/interface/Menu.h"
#include "plugins/plugincatalog.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A LADSPA folder holding `plugins` plugins (two per library copy), an empty LV2 folder and
// a cache folder of its own; the environment points at them.
void install(int plugins, bool keep_cache)
{
    static const std::string root = [] {
        char name[] = "/tmp/dolmets-plugin-bench.XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made != nullptr ? made : "/tmp/dolmets-plugin-bench");
    }();
    const std::string ladspa = root + "/ladspa-" + std::to_string(plugins);
    if (!fs::exists(ladspa)) {
        fs::create_directories(ladspa);
        for (int i = 0; i < plugins / 2; i++)
            fs::copy_file(TEST_PLUGINS, ladspa + "/copy" + std::to_string(i) + ".so");
    }
    fs::create_directories(root + "/lv2");
    setenv("LADSPA_PATH", ladspa.c_str(), 1);
    setenv("LV2_PATH", (root + "/lv2").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    if (!keep_cache)
        fs::remove_all(root + "/cache");
}

// Until the first window could show its menus: the list asked for, the menu made.
void BM_StartUp(benchmark::State& state)
{
    install(int(state.range(0)), false);
    for (auto _ : state) {
        PluginCatalog catalog;
        FilterHost host;
        host.SetPlugins(&catalog);
        catalog.ScanInBackground({});
        delete host.CreateFilterMenu();
        state.PauseTiming();
        catalog.WaitForScan();
        fs::remove_all(std::string(std::getenv("XDG_CACHE_HOME")));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUp)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

// Until the list is in, on the background thread: scanned, or from the cache.
void BM_ListInBackground(benchmark::State& state)
{
    const bool cached = state.range(1) != 0;
    install(int(state.range(0)), false);
    if (cached) {
        PluginCatalog warm;
        warm.ScanInBackground({});
    }
    for (auto _ : state) {
        PluginCatalog catalog;
        catalog.ScanInBackground({});
        catalog.WaitForScan();
        benchmark::DoNotOptimize(catalog.Plugins()->size());
        if (!cached) {
            state.PauseTiming();
            install(int(state.range(0)), false);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ListInBackground)
    ->ArgsProduct({{0, 500}, {0, 1}})
    ->ArgNames({"plugins", "cached"})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
