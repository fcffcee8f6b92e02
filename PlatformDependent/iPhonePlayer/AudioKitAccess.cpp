#include "PlatformDependent/iPhonePlayer/AudioKitAccess.h"

#include "Modules/Audio/Public/AudioManager.h"

FMOD::System* ZolvaGetAudioKitSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}
