#pragma once

// The result of one camera cull, the only input of the render loops. The render manager makes
// one per camera and frame; its contents (renderers, lights and probes in view) are filled by
// the camera's cull.

struct CullResults
{
    CullResults() = default;
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;
};
