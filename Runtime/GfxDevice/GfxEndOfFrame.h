#pragma once

// Work that must wait until the end of a frame: two lists, run and swapped once per frame.
// A callback registered for the next frame runs at the end of the frame after the current one,
// which is how retired lock-free tables outlive every reader that loaded them this frame.

#include <functional>

void RegisterEndOfFrameCallback(std::function<void()> callback, bool nextFrame);
// Runs every callback of the current list, then swaps the lists. Called once per frame.
void RunEndOfFrameCallbacks();
// Callbacks waiting on both lists.
int GetPendingEndOfFrameCallbackCount();
