#pragma once
// How the C library's heap is set for the frames: the program's body sets it
// before anything else is made, and every benchmark program before its main
// (bench/support/program_heap.cpp), so that both are timed alike.

namespace qm {

// Sets the C library's heap to keep the blocks of a frame.
void keepHeapForFrames();

}  // namespace qm
