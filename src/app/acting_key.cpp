/*
 * Tracks the key of the running command through one file-level pointer set by the most recent
 * ActingKey. The destructor clears that pointer only while it still names this object.
 * takeActingKey consumes the key from the UI input and sets it to keyUnknown, so a second take, or
 * done() after one, does nothing.
 */
#include "app/acting_key.h"

#include "platform/keys.h"
#include "ui/input.h"

namespace qm {

namespace {

ActingKey* acting = nullptr;

}  // namespace

ActingKey::ActingKey(AppState& state) noexcept
    : state(state)
{
    acting = this;
}

ActingKey::~ActingKey()
{
    if (acting == this)
        acting = nullptr;
}

void ActingKey::done() noexcept { takeActingKey(state); }

void takeActingKey(AppState& state) noexcept
{
    if (!keyActing(state))
        return;
    consumeCommandKey(*state.ui, acting->key);
    acting->key = keyUnknown;
}

bool keyActing(const AppState& state) noexcept
{
    return acting && &acting->state == &state && acting->key != keyUnknown;
}

}  // namespace qm
