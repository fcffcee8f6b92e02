/*
 * Holds two switches and fifteen integers that tune how the step divides its work, with one
 * Transfer that passes them under fixed names. The integers can also be walked as an array from
 * the first one, so a rule such as a range limit can treat them alike. The inline global is one
 * instance for every source that includes it.
 */
#pragma once

// The work sizes of the multithreaded 2D step: items per job for each stage and the island
// solver's cost model. The settings own the values; the copy below is what the solver reads.

#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>

struct PhysicsJobOptions2D
{
    DECLARE_SERIALIZE_NO_PPTR(PhysicsJobOptions2D)

    bool useMultithreading = false;
    bool useConsistencySorting = false;
    int32_t m_InterpolationPosesPerJob = 100;
    int32_t m_NewContactsPerJob = 30;
    int32_t m_CollideContactsPerJob = 100;
    int32_t m_ClearFlagsPerJob = 200;
    int32_t m_ClearBodyForcesPerJob = 200;
    int32_t m_SyncDiscreteFixturesPerJob = 50;
    int32_t m_SyncContinuousFixturesPerJob = 50;
    int32_t m_FindNearestContactsPerJob = 100;
    int32_t m_UpdateTriggerContactsPerJob = 100;
    int32_t m_IslandSolverCostThreshold = 100;
    int32_t m_IslandSolverBodyCostScale = 1;
    int32_t m_IslandSolverContactCostScale = 10;
    int32_t m_IslandSolverJointCostScale = 10;
    int32_t m_IslandSolverBodiesPerJob = 50;
    int32_t m_IslandSolverContactsPerJob = 50;

    // Every integer within [1, 1,000,000].
    void ClampToLimits();

    // Must equal the number of int32_t fields from m_InterpolationPosesPerJob to
    // m_IslandSolverContactsPerJob. Those fields have to stay adjacent and of one type, because
    // Integers() hands out the address of the first and index 14 has to land on the last; a new
    // integer among them raises this count.
    enum { kIntegerCount = 15 };
    int32_t* Integers() { return &m_InterpolationPosesPerJob; }
};

template<class TransferFunction>
void PhysicsJobOptions2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(useMultithreading, "useMultithreading");
    transfer.Transfer(useConsistencySorting, "useConsistencySorting");
    // The two bools take two bytes, so the data is padded here before the four-byte integers
    // begin. Reordering the fields around this call changes the layout.
    transfer.Align();
    transfer.Transfer(m_InterpolationPosesPerJob, "m_InterpolationPosesPerJob");
    transfer.Transfer(m_NewContactsPerJob, "m_NewContactsPerJob");
    transfer.Transfer(m_CollideContactsPerJob, "m_CollideContactsPerJob");
    transfer.Transfer(m_ClearFlagsPerJob, "m_ClearFlagsPerJob");
    transfer.Transfer(m_ClearBodyForcesPerJob, "m_ClearBodyForcesPerJob");
    transfer.Transfer(m_SyncDiscreteFixturesPerJob, "m_SyncDiscreteFixturesPerJob");
    transfer.Transfer(m_SyncContinuousFixturesPerJob, "m_SyncContinuousFixturesPerJob");
    transfer.Transfer(m_FindNearestContactsPerJob, "m_FindNearestContactsPerJob");
    transfer.Transfer(m_UpdateTriggerContactsPerJob, "m_UpdateTriggerContactsPerJob");
    transfer.Transfer(m_IslandSolverCostThreshold, "m_IslandSolverCostThreshold");
    transfer.Transfer(m_IslandSolverBodyCostScale, "m_IslandSolverBodyCostScale");
    transfer.Transfer(m_IslandSolverContactCostScale, "m_IslandSolverContactCostScale");
    transfer.Transfer(m_IslandSolverJointCostScale, "m_IslandSolverJointCostScale");
    transfer.Transfer(m_IslandSolverBodiesPerJob, "m_IslandSolverBodiesPerJob");
    transfer.Transfer(m_IslandSolverContactsPerJob, "m_IslandSolverContactsPerJob");
}

// The job sizes the solver reads during a step; written by the settings between steps.
inline PhysicsJobOptions2D b2_jobOptions;
