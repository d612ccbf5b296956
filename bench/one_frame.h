#pragma once
// The one frame a frame benchmark's --one-frame run measures: drawn between
// callgrind's start and stop requests, so the count holds that frame alone,
// then what it drew, which bench/_callgrind.py prints beside the count.
#include <cstdio>

#include <valgrind/callgrind.h>

#include "platform/render/renderer.h"

namespace qm::bench {

template <class DrawFrame>
void measureOneFrame(const Renderer& renderer, DrawFrame&& drawFrame)
{
    CALLGRIND_START_INSTRUMENTATION;
    drawFrame();
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("vertices %d draw calls %d\n", renderer.lastVertexCount, renderer.lastDrawCalls);
}

}  // namespace qm::bench
