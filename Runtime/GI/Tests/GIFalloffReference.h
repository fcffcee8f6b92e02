#pragma once

// The light falloff the realtime-GI runtime hands its kit, worked out the tests' own way: 16
// entries at falling distances (in ranges, as the kit stores them), each 1 / (25 x + 1) over the
// squared distance x, faded to 0 past 0.8 of the range; the first two entries 0, the last 1;
// linear between entries.

inline const float* GIReferenceFalloffDistances()
{
    static const float kDistances[16] = {1.0f, 0.84f, 0.6813852f, 0.5345225f, 0.4432026f, 0.3779645f, 0.3273268f, 0.2857143f,
                                         0.25f, 0.2182179f, 0.1889822f, 0.1611646f, 0.1336306f, 0.1048285f, 0.0714286f, 0.0f};
    return kDistances;
}

inline double GIReferenceFalloffEntry(int i)
{
    if (i < 2)
        return 0.0;
    if (i == 15)
        return 1.0;
    const float* d = GIReferenceFalloffDistances();
    const double x = double(d[i]) * d[i];
    const double f = 1.0 / (25.0 * x + 1.0);
    return x < 0.64 ? f : f * (1.0 - (x - 0.64) / 0.36);
}

// The falloff at t (distance over range); 0 from the range on.
inline double GIReferenceFalloff(double t)
{
    const float* d = GIReferenceFalloffDistances();
    if (!(t < 1.0))
        return 0.0;
    for (int i = 0; i + 1 < 16; ++i)
        if (t <= d[i] && t >= d[i + 1])
        {
            const double s = (d[i] - t) / (d[i] - d[i + 1]);
            return GIReferenceFalloffEntry(i) + (GIReferenceFalloffEntry(i + 1) - GIReferenceFalloffEntry(i)) * s;
        }
    return 0.0;
}
