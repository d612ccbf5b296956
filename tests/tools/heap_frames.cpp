// Checks the heap setting the program starts with (keepHeapForFrames) with
// the C library's own allocator, by counting page faults, never time: frames
// that each take and free what a software GL driver takes for one calendar
// frame on a small budget (some 35 MB in blocks of 64 KiB, and two larger
// blocks) fault their pages in once, not again on every frame; and a block of
// memory far larger than any frame, freed, goes back to the system.
#include "app/frame_heap.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const size_t kPage = size_t(sysconf(_SC_PAGESIZE));

long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

size_t residentBytes()
{
    size_t pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%zu %zu", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * kPage;
}

// Takes the blocks, writes every page of each, frees them all; the pages it
// wrote.
size_t takeAndFree(const std::vector<size_t>& sizes)
{
    std::vector<char*> blocks;
    size_t pages = 0;
    for (size_t size : sizes) {
        char* block = static_cast<char*>(std::malloc(size));
        if (!block)
            std::abort();
        for (size_t at = 0; at < size; at += kPage)
            block[at] = char(at);
        pages += (size + kPage - 1) / kPage;
        blocks.push_back(block);
    }
    for (char* block : blocks)
        std::free(block);
    return pages;
}

}  // namespace

int main()
{
    qm::keepHeapForFrames();
    bool ok = true;

    std::vector<size_t> frame(560, size_t(64) << 10);
    frame.push_back(size_t(4) << 20);
    frame.push_back(size_t(6) << 20);
    takeAndFree(frame);
    for (int n = 0; n < 4; ++n) {
        const long before = threadFaults();
        const size_t pages = takeAndFree(frame);
        const long faults = threadFaults() - before;
        std::printf("frame %d: %zu pages written, %ld faults\n", n + 2, pages, faults);
        if (size_t(faults) * 100 > pages) {
            std::printf("FAIL: a frame after the first faults its memory in again\n");
            ok = false;
        }
    }

    // A budget's file read and dropped: far more than frames use, and
    // given back once free.
    const size_t start = residentBytes();
    takeAndFree(std::vector<size_t>(400, size_t(1) << 20));
    const size_t kept = residentBytes() > start ? residentBytes() - start : 0;
    std::printf("400 MiB taken and freed: %zu MiB kept\n", kept >> 20);
    if (kept > (size_t(160) << 20)) {
        std::printf("FAIL: the heap keeps a large block's memory once it is free\n");
        ok = false;
    }
    std::printf(ok ? "all checks passed\n" : "some checks failed\n");
    return ok ? 0 : 1;
}
