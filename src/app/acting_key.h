#pragma once
// The key whose command runs now. A frame that runs out of memory keeps
// the keys no widget took for the next frame (ui/frame_drop.h), so a
// command's key is taken the moment the command acts (its edit made, its
// dialog opened, its day moved to), before anything after the act (the
// save, the toast, the rest of the frame) can run out of memory: the key
// then acts once, kept by a frame dropped before the act and handed on by
// none dropped after it.
#include <cstdint>

#include "app/app_state.h"

namespace qm {

// Names the key read for a command while it lives; the command takes it
// where it acts (takeActingKey: tryEdit does, right after the edit), or
// done() when it returns. One that raises before it acted leaves the key
// to the next frame. One at a time, on the UI thread.
struct ActingKey {
    AppState& state;
    uint8_t key = 0;  // keyUnknown until named

    explicit ActingKey(AppState& state) noexcept;
    ~ActingKey();
    ActingKey(const ActingKey&) = delete;
    ActingKey& operator=(const ActingKey&) = delete;

    // The key the command about to run was read from.
    void name(uint8_t pressed) noexcept { key = pressed; }
    // The command returned: its key is taken if it was not yet.
    void done() noexcept;
};

// Takes the acting key's press, and the characters it typed, from the
// frame's input; nothing when no key of this state's is acting. Allocates
// nothing.
void takeActingKey(AppState& state) noexcept;
// Whether a key's command runs now and has not acted yet.
bool keyActing(const AppState& state) noexcept;

}  // namespace qm
