#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Plain data, constant-initialised: static initialisers of any batch may append to it.
    PendingFastPropertyName gPending[kMaxPendingFastPropertyNames];
    int gPendingCount = 0;
}

void FastPropertyName::Init(const char* name)
{
    // The property-name registry does not exist yet: queue the resolution for its start-up.
    if (gPendingCount >= kMaxPendingFastPropertyNames)
    {
        ErrorStringFormat("Too many shader property names resolved before start-up; '%s' stays unresolved", name);
        return;
    }
    gPending[gPendingCount].propertyName = this;
    gPending[gPendingCount].name = name;
    ++gPendingCount;
}

int GetPendingFastPropertyNameCount()
{
    return gPendingCount;
}

const PendingFastPropertyName& GetPendingFastPropertyName(int index)
{
    return gPending[index];
}
