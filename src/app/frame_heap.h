#pragma once
// How the C library's heap is set for the frames: the program's body and the
// open benchmark's process set it before anything else is made.

namespace qm {

// Sets the C library's heap to keep the blocks of a frame.
void keepHeapForFrames();

}  // namespace qm
