/*
 * Registered zones sit in a circular list, and each wind query walks it and sums the forces of the
 * zones of one mode. On each player-loop step the tree wind manager combines the directional sum,
 * cached per stored time, with a spherical sum for each dirty local tree, and passes the result on
 * as a direction and a strength. A static-init node creates that manager, computes two
 * property-set hashes and registers the step; at shut-down the step is cleared before the manager
 * is destroyed.
 */
#include "Modules/Terrain/WindZones.h"

#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <cmath>

namespace
{
    // A function-local static, built on the first call, so other static initialisers can use it
    // whatever order the units start in.
    RuntimeStatic<WindManager>& WindManagerHolder()
    {
        static RuntimeStatic<WindManager> holder(MakeMemLabel(65), 16, "Terrain", "WindManager", true, 0);
        return holder;
    }

    RuntimeStatic<TreeWindManager>& TreeWindManagerHolder()
    {
        static RuntimeStatic<TreeWindManager> holder(MakeMemLabel(63), 16, "Terrain", "TreeWindManager", true, 0);
        return holder;
    }

    uint32_t gTreeWindPropertySetHashes[2] = {};

    // The tree renderers recognise the two wind property layouts by these hashes: the float
    // "_WindEnabled" then the wind vectors, all zero.
    uint32_t HashTreeWindPropertySet(const char* const* vectorNames, int vectorCount)
    {
        ShaderPropertySheet sheet(kMemShader);
        FastPropertyName name;
        name.Init("_WindEnabled");
        sheet.SetFloat(name.index, 0, 0.0f);
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < vectorCount; ++i)
        {
            name.Init(vectorNames[i]);
            sheet.SetVector(name.index, zero, 0);
        }
        return sheet.ComputeHash();
    }

    // The tree wind manager comes with the module's start-up and puts its step into the loop.
    void CreateTreeWindResources(void*)
    {
        // Called for its side effect: Get creates the manager, whereas GetTreeWindManager merely
        // looks for an existing one.
        TreeWindManagerHolder().Get();
        static const char* const kFullSet[] = {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch",
                                               "_ST_WindBranchWhip", "_ST_WindBranchAnchor", "_ST_WindBranchAdherences",
                                               "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch",
                                               "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple"};
        static const char* const kShortSet[] = {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranchAdherences"};
        // The counts are written by hand and must match the array lengths. "_WindEnabled" is added
        // on top, making sixteen and four properties.
        gTreeWindPropertySetHashes[0] = HashTreeWindPropertySet(kFullSet, 15);
        gTreeWindPropertySetHashes[1] = HashTreeWindPropertySet(kShortSet, 3);
        PlayerLoopStepTable::Get().RegisterNativeStep("PreUpdate", "WindUpdate", &TreeWindUpdateStep);
    }

    void DestroyTreeWindResources(void*)
    {
        // Clears the step first, so that the loop no longer calls into a manager that is about to
        // go.
        PlayerLoopStepTable::Get().RegisterNativeStep("PreUpdate", "WindUpdate", nullptr);
        TreeWindManagerHolder().Destroy();
    }

    struct TerrainWindResourcesInit
    {
        StaticInitNode node;
        TerrainWindResourcesInit()
        {
            // Touching both holders here completes their construction before this object's, so at
            // exit they are destroyed after it and are still alive while the node is unregistered.
            WindManagerHolder();
            TreeWindManagerHolder();
            RegisterStaticInitNode(&node, &CreateTreeWindResources, &DestroyTreeWindResources, 0, nullptr);
        }
        ~TerrainWindResourcesInit() { UnregisterStaticInitNode(&node); }
    } gTerrainWindResourcesInit;

    // Expects a unit quaternion. For q = (0, s, 0, s) with s squared 0.5 and v = (0, 0, 1), the
    // first cross product is (s, 0, 0) and the second (0, 0, -0.5), giving (1, 0, 0).
    WindVector3 RotateByQuaternion(const float q[4], WindVector3 v)
    {
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        // v' = v + 2w(q x v) + 2 q x (q x v)
        const float cx = y * v.z - z * v.y, cy = z * v.x - x * v.z, cz = x * v.y - y * v.x;
        const float ccx = y * cz - z * cy, ccy = z * cx - x * cz, ccz = x * cy - y * cx;
        return WindVector3{v.x + 2 * (w * cx + ccx), v.y + 2 * (w * cy + ccy), v.z + 2 * (w * cz + ccz)};
    }

    bool NormalizeWind(WindVector3& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A zero vector has no direction; it is left unchanged and the caller chooses the
        // fallback.
        if (length <= 0.0f)
            return false;
        v.x /= length;
        v.y /= length;
        v.z /= length;
        return true;
    }

    // Splits the wind into a unit direction and a magnitude: (3, 0, 4) becomes (0.6, 0, 0.8) with
    // strength 5.
    void ApplyWind(TreeWind& wind, const WindVector3& w, float time)
    {
        const float magnitude = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        if (magnitude > 1e-6f)
        {
            const float direction[3] = {w.x / magnitude, w.y / magnitude, w.z / magnitude};
            wind.SetTarget(direction, magnitude);
        }
        else
        {
            // Near-zero wind gives no usable direction, so the tree keeps its current one and just
            // the strength target drops to 0. The values are copied so that SetTarget is not
            // handed the tree's own pointer.
            const float* current = wind.GetDirection();
            const float direction[3] = {current[0], current[1], current[2]};
            wind.SetTarget(direction, 0.0f);
        }
        wind.Advance(true, time);
    }
}

WindManager::WindManager()
{
    // The head linked to itself lets adding and removing work without null checks. The links hold
    // this object's address, so a copied manager would point into the original.
    m_Head.next = &m_Head;
    m_Head.previous = &m_Head;
}

void WindManager::AddZone(WindZone& zone)
{
    // A non-null next marks a zone as registered, so adding it twice has no effect. The list keeps
    // the raw address, and the zone must be removed before it is destroyed.
    if (zone.next != nullptr)
        return;
    zone.previous = m_Head.previous;
    zone.next = &m_Head;
    m_Head.previous->next = &zone;
    m_Head.previous = &zone;
}

void WindManager::RemoveZone(WindZone& zone)
{
    if (zone.next == nullptr)
        return;
    zone.previous->next = zone.next;
    zone.next->previous = zone.previous;
    // Clearing the links makes a second removal harmless and allows the zone to be added again.
    zone.next = zone.previous = nullptr;
}

bool ComputeWindForce(const WindZone& zone, const WindAABB& bounds, WindForce& out)
{
    const WindVector3 p = zone.position;
    WindVector3 direction;
    // Any non-zero mode is handled as spherical here, while ComputeWindVector selects zones by
    // exact mode.
    if (zone.mode != 0)
    {
        float d2 = 0.0f;
        const float pc[3] = {p.x, p.y, p.z};
        const float c[3] = {bounds.center.x, bounds.center.y, bounds.center.z};
        const float e[3] = {bounds.extent.x, bounds.extent.y, bounds.extent.z};
        for (int i = 0; i < 3; ++i)
        {
            const float lo = c[i] - e[i], hi = c[i] + e[i];
            // Distance from the zone to the box along one axis, 0 when the zone lies within the
            // box's span. With the zone at 3 and a span of -1 to 1 it is 2.
            const float outside = pc[i] < lo ? lo - pc[i] : (pc[i] > hi ? pc[i] - hi : 0.0f);
            d2 += outside * outside;
        }
        const float r2 = zone.radius * zone.radius;
        // A zone of no radius reaches nothing (and divides by nothing).
        if (!(r2 > 0.0f) || !(1.0f - d2 / r2 > 0.0f))
            return false;
        // A quarter of the full height above the centre: centre 0 and extent 1 give y = 0.5.
        const WindVector3 sample{bounds.center.x, bounds.center.y + ((bounds.center.y + bounds.extent.y) - (bounds.center.y - bounds.extent.y)) * 0.25f,
                                 bounds.center.z};
        direction = WindVector3{sample.x - p.x, sample.y - p.y, sample.z - p.z};
        // A zone exactly at the sample point has no direction; the call still returns true, but
        // the force adds nothing to a sum.
        if (!NormalizeWind(direction))
            direction = WindVector3{};
    }
    else
    {
        const float sign = zone.scale.z < 0.0f ? -1.0f : 1.0f;
        direction = RotateByQuaternion(zone.rotation, WindVector3{0, 0, sign});
        if (!NormalizeWind(direction))
            direction = WindVector3{};
    }
    // Distance decides whether the zone reaches the box but does not weaken its strength.
    out = WindForce{direction.x, direction.y, direction.z, zone.strength};
    return true;
}

WindVector3 WindManager::ComputeWindVector(const WindAABB& bounds, int mode) const
{
    WindVector3 sum;
    for (const WindZone* zone = m_Head.next; zone != &m_Head; zone = zone->next)
    {
        if (zone->mode != mode)
            continue;
        WindForce force;
        if (!ComputeWindForce(*zone, bounds, force))
            continue;
        // Weighted by strength and added as vectors, so opposing zones can cancel out. With no
        // matching zone the sum stays zero.
        sum.x += force.x * force.strength;
        sum.y += force.y * force.strength;
        sum.z += force.z * force.strength;
    }
    return sum;
}

WindManager& GetWindManager() { return *WindManagerHolder().Get(); }

WindVector3 TreeWindManager::GetGlobalWind()
{
    // The initial cache time of -1 differs from the stored time 0, which forces the first
    // computation. A zone changed later is not noticed until the stored time changes.
    if (m_GlobalWindTime != m_CurrentTime)
    {
        m_GlobalWind = GetWindManager().ComputeWindVector(WindAABB(), 0);
        m_GlobalWindTime = m_CurrentTime;
        ++m_Computations;
    }
    return m_GlobalWind;
}

void TreeWindManager::UpdateTreeWinds(float time)
{
    // Read before the new time is stored at the end, so the cache is checked against the previous
    // update's time.
    const WindVector3 global = GetGlobalWind();
    for (TreeWindEntry& entry : winds)
    {
        if (entry.wind == nullptr)
            continue;
        if (entry.dirty)
        {
            ApplyWind(*entry.wind, global, time);
            // The entry is not given new wind until something sets dirty again; meanwhile its last
            // time is kept current.
            entry.dirty = false;
        }
        else
            entry.wind->SetLastTime(time);
    }
    for (LocalTreeWind& local : localWinds)
    {
        if (local.wind == nullptr)
            continue;
        if (local.dirty)
        {
            // Spherical wind depends on the tree's position, so it is computed for each dirty box,
            // while the directional part is shared.
            const WindVector3 spherical = GetWindManager().ComputeWindVector(local.bounds, 1);
            ApplyWind(*local.wind, WindVector3{global.x + spherical.x, global.y + spherical.y, global.z + spherical.z}, time);
            local.dirty = false;
        }
        else
            local.wind->SetLastTime(time);
    }
    m_CurrentTime = time;
}

TreeWindManager* GetTreeWindManager() { return TreeWindManagerHolder().GetIfExists(); }

uint32_t GetTreeWindPropertySetHash(int set) { return set == 0 || set == 1 ? gTreeWindPropertySetHashes[set] : 0; }

void TreeWindUpdateStep()
{
    TreeWindManager* manager = GetTreeWindManager();
    const TimeManager* time = GetTimeManagerPtr();
    // Does nothing when the manager does not exist, as before start-up.
    if (manager != nullptr)
        manager->UpdateTreeWinds(time != nullptr ? (float)time->GetCurTime() : 0.0f);
}
