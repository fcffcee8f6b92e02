#pragma once

// The colour gamut the application renders in: the first entry of the player settings' list
// ("m_ColorGamuts") the screen and device can show.

enum ColorGamut
{
    kColorGamutSRGB = 0,
    kColorGamutDisplayP3 = 3,
};

// Whether the main screen shows the Display P3 gamut; the platform layer installs the query
// (without one the screen is taken as sRGB).
typedef bool (*DisplayP3ScreenQuery)();
void SetDisplayP3ScreenQuery(DisplayP3ScreenQuery query);
bool IsDisplayP3Screen();

// sRGB always; Display P3 when the screen shows it and the device allows wide colour.
bool IsColorGamutSupported(int gamut, bool screenIsP3);
// The first supported entry of the player settings' list; sRGB without settings or when no
// entry is supported.
int FindSupportedColorGamut();
// FindSupportedColorGamut evaluated at most once per frame (the time manager's frame count;
// before a time manager exists the cached sRGB is returned without asking).
int GetActiveColorGamut();
// Forgets the cached answer (the next call evaluates again unless it is still before the
// time manager).
void ResetActiveColorGamutCache();
