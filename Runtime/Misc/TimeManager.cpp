#include "Runtime/Misc/TimeManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"

ZOLVA_IMPLEMENT_CLASS(TimeManager, 5, kClassNoFlags)

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_FrameTime(0.0), m_FixedTime(0.0), m_FrameCount(0), m_InFixedStep(false)
{
}

TimeManager* GetTimeManagerPtr()
{
    return dynamic_zolva_cast<TimeManager>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
}
