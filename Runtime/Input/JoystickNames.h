#pragma once

// Game controllers numbered by the order in which their device names first appear: a name keeps
// its joystick index across disconnection and reconnection. Main thread only.

// The index of the joystick with exactly this name, added (connected) when new; -1 for null.
int GetJoystickIndex(const char* name);
// Sets the connected flag of every joystick with this name.
void SetJoystickConnected(const char* name, bool connected);

// Inspection for tests and the input layer.
int GetJoystickCount();
// The joystick's name, or null out of range.
const char* GetJoystickName(int index);
// The joystick's connected flag; false out of range.
bool IsJoystickConnected(int index);
// Names cached for the current second (emptied at most once per second).
int GetJoystickCachedNameCount();
// When the cache was last emptied (seconds of GetTimeSinceStartup; -2 before the first time).
double GetJoystickCacheRefreshTime();
