#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Serialization/TransferUtility.h"

// The clip's stored fields follow its name; the curve, event and constant layouts are added here
// field by field.
template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
