#include "Runtime/Shaders/GraphicsCaps.h"

GraphicsCaps& GetGraphicsCaps()
{
    // Lives until the process ends: back ends and late shutdown code read it.
    static GraphicsCaps caps;
    return caps;
}
