// What the audio thread does for a clip at another rate than the output's allocates nothing:
// once InitPlayBuffers has made the resampler, FillDACBuffer runs it without one call to
// malloc, calloc, realloc or operator new, from the clip's first frame through its end.
// The allocator is replaced here to count the calls of the thread under test; the
// sanitizers bring their own allocators, so under them the test is skipped.

#include "clip/dolmet.h"
#include "tests/clip/testlane.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DOLMETS_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DOLMETS_OWN_ALLOCATOR 0
#else
#define DOLMETS_OWN_ALLOCATOR 1
#endif
#else
#define DOLMETS_OWN_ALLOCATOR 1
#endif

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;

} // namespace

#if DOLMETS_OWN_ALLOCATOR
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size)
{
    allocations += counting;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    allocations += counting;
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size)
{
    allocations += counting;
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size)
{
    allocations += counting;
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** pointer, size_t alignment, size_t size)
{
    *pointer = memalign(alignment, size);
    return *pointer != nullptr ? 0 : ENOMEM;
}
void free(void* pointer) { __libc_free(pointer); }
}
#endif

TEST(RealTime, ResampledPlaybackAllocatesNothing)
{
    if (!DOLMETS_OWN_ALLOCATOR)
        GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
    // Below about 100 Hz the filter's warm-up is cut short (it would take seconds), and a
    // buffer of soxr may still grow while such a clip plays.
    for (int32 rate : {1000, 7999, 8000, 22050, 32000, 48000, 96000, 384000}) {
        for (uint32 request : {64u, 1024u, 4096u, 8192u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, requests of " << request);
            TestLane lane;
            const int32 frames = rate < 100 ? 40 : rate * 3;
            auto clip = std::make_unique<Dolmet>(0.25f, nullptr, &lane);
            auto* data = new int8[size_t(frames) * 4];
            for (int32 i = 0; i < frames * 2; i++) {
                const int16 v = int16((i * 7919) % 20000 - 10000);
                std::memcpy(data + 2 * i, &v, 2);
            }
            clip->SetBuffer(data, frames * 4, frames);
            clip->SetSampleInfo(2, 2, rate);
            clip->InitPlayAll();
            ASSERT_EQ(clip->InitPlayBuffers(44100), 0);
            std::vector<float> out(2 * size_t(request));
            long during = 0;
            int32 r = 0;
            do {
                counting = true;
                r = clip->FillDACBuffer(out.data(), request, 44100, false);
                counting = false;
                during += allocations;
                allocations = 0;
            } while (r != -1);
            EXPECT_EQ(during, 0);
        }
    }
}

// A loop crosses its seam hundreds of times without a call to the allocator: the repeats
// restart within the clip's own buffers and the resampler runs on over them.
TEST(RealTime, LoopedPlaybackAllocatesNothing)
{
    if (!DOLMETS_OWN_ALLOCATOR)
        GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
    for (int32 rate : {44100, 48000, 22050}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        TestLane lane;
        const int32 frames = rate;
        auto clip = std::make_unique<Dolmet>(0.1f, nullptr, &lane);
        auto* data = new int8[size_t(frames) * 4];
        for (int32 i = 0; i < frames * 2; i++) {
            const int16 v = int16((i * 7919) % 20000 - 10000);
            std::memcpy(data + 2 * i, &v, 2);
        }
        clip->SetBuffer(data, frames * 4, frames);
        clip->SetSampleInfo(2, 2, rate);
        // 1/64 s: a seam every 689 output frames, within and across requests of 1024.
        clip->InitPlayLoop(0.125f, 0.140625f);
        ASSERT_EQ(clip->InitPlayBuffers(44100), 0);
        std::vector<float> out(2 * 1024);
        long during = 0;
        for (int request = 0; request < 400; request++) {
            counting = true;
            const int32 r = clip->FillDACBuffer(out.data(), 1024, 44100, false);
            counting = false;
            during += allocations;
            allocations = 0;
            ASSERT_EQ(r, 1024);
        }
        EXPECT_EQ(during, 0);
    }
}
