#pragma once

// Wind zones and the tree wind they drive: the process-wide list of zones, one zone's force on a
// box, the summed wind vector, and the tree wind manager that hands every registered tree-wind
// model its direction and strength once per frame ("PreUpdate/WindUpdate"). Main thread; only
// the lazy creation of the zone list is guarded.

#include "Runtime/Misc/TreeWind.h"

#include <vector>

struct WindVector3 { float x = 0, y = 0, z = 0; };

struct WindAABB
{
    WindVector3 center;
    WindVector3 extent;
};

struct WindForce
{
    float x, y, z, strength;
};

// The fields of a wind zone the wind reads: the world placement of its transform, mode
// (0 directional, 1 spherical), radius and main strength. A zone is a node of the manager's
// circular list while registered.
struct WindZone
{
    WindVector3 position;
    float rotation[4] = {0, 0, 0, 1};   // world rotation quaternion (x, y, z, w)
    WindVector3 scale = {1, 1, 1};      // world scale; only its signs matter here
    int mode = 0;
    float radius = 20.0f;
    float strength = 1.0f;

    WindZone* next = nullptr;
    WindZone* previous = nullptr;
};

class WindManager
{
public:
    WindManager();
    void AddZone(WindZone& zone);
    void RemoveZone(WindZone& zone);
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    WindVector3 ComputeWindVector(const WindAABB& bounds, int mode) const;

private:
    WindZone m_Head;  // the list head: points at itself when empty
};

WindManager& GetWindManager();
bool ComputeWindForce(const WindZone& zone, const WindAABB& bounds, WindForce& out);

struct TreeWindEntry
{
    TreeWind* wind = nullptr;
    bool dirty = false;
};

struct LocalTreeWind
{
    WindAABB bounds;
    TreeWind* wind = nullptr;
    bool dirty = false;
};

class TreeWindManager
{
public:
    std::vector<TreeWindEntry> winds;
    std::vector<LocalTreeWind> localWinds;

    WindVector3 GetGlobalWind();
    void UpdateTreeWinds(float time);
    float GetCurrentTime() const { return m_CurrentTime; }
    int GetGlobalWindComputations() const { return m_Computations; }

private:
    WindVector3 m_GlobalWind;
    float m_GlobalWindTime = -1.0f;
    float m_CurrentTime = 0.0f;
    int m_Computations = 0;
};

// The tree wind manager of the terrain module's start-up resources (null before start-up and
// after shut-down), and the player-loop step that updates it.
TreeWindManager* GetTreeWindManager();
// The hash of tree-wind property set 0 (all sixteen wind properties) or 1 (the four the simpler
// trees use), computed at start-up; 0 before.
uint32_t GetTreeWindPropertySetHash(int set);
void TreeWindUpdateStep();
