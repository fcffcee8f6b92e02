#pragma once

// Bone matrices of one skinned mesh's pose, produced by a job and uploaded by the device; shared
// between the producer and the device, whichever drops the last reference frees it.

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/SharedObject.h"

class SharedSkinPoseData : public ThreadSharedObject<SharedSkinPoseData>
{
public:
    SharedSkinPoseData(MemLabelId label, int count);
    ~SharedSkinPoseData();

    Matrix4x4f* boneMatrices;
    int boneCount;
    JobFence fence; // the job computing the poses; empty once they are ready
};
