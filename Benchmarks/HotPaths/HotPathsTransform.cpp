// World-position queries on the transform hierarchy against the same math done on plain
// arrays: a root (the query reads one local position) and the leaf of a chain (one rotation,
// scale and translation per level, reported per level).

#include "Benchmarks/HotPaths/HotPathRow.h"

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    constexpr int kQueries = 1024;
    constexpr int kChainDepth = 16;
    constexpr int kPasses = 200;

    // The anchor's store: one record per node, parents by index, -1 at a root. The math and the
    // depth are the engine's, the memory traffic is less: every chain sits in one array of 40-byte
    // records, in query order, reached from a flat index array, so one sequential stream feeds all
    // queries. The engine reaches each query through its component (whose line gives the store,
    // the slot and the parent slots' address) and that tree's own store (a block of its own,
    // 48-byte slots of aligned four-float vectors, a job fence to check): a dependent load per
    // query, a line of the store and a fifth more bytes per level that the anchor does not have.
    struct PlainNode
    {
        float position[3];
        float rotation[4];
        float scale[3];
    };

    struct PlainHierarchy
    {
        std::vector<PlainNode> nodes;
        std::vector<int> parents;
        std::vector<int> queries;
    };

    // p' = position + q·(scale·p)·q⁻¹ per level, the rotation written as
    // v + 2w(u × v) + 2u × (u × v), u the vector part of q.
    inline void PlainWorldPosition(const PlainHierarchy& h, int slot, float out[3])
    {
        const PlainNode* nodes = h.nodes.data();
        const int* parents = h.parents.data();
        float px = nodes[slot].position[0], py = nodes[slot].position[1], pz = nodes[slot].position[2];
        for (int a = parents[slot]; a != -1; a = parents[a])
        {
            const PlainNode& n = nodes[a];
            const float vx = px * n.scale[0], vy = py * n.scale[1], vz = pz * n.scale[2];
            const float ux = n.rotation[0], uy = n.rotation[1], uz = n.rotation[2], w = n.rotation[3];
            const float tx = (uy * vz - uz * vy) * 2.0f;
            const float ty = (uz * vx - ux * vz) * 2.0f;
            const float tz = (ux * vy - uy * vx) * 2.0f;
            const float rx = vx + tx * w + (uy * tz - uz * ty);
            const float ry = vy + ty * w + (uz * tx - ux * tz);
            const float rz = vz + tz * w + (ux * ty - uy * tx);
            px = n.position[0] + rx;
            py = n.position[1] + ry;
            pz = n.position[2] + rz;
        }
        out[0] = px;
        out[1] = py;
        out[2] = pz;
    }

    struct Case
    {
        PlainHierarchy plain;
        std::vector<Transform*> engineQueries;
        std::vector<Vector3f> output;
        int levelsPerQuery = 1;
    };

    // Node i of the pattern: varied positions, a unit rotation and a mixed scale per node.
    PlainNode NodeValues(int i)
    {
        const float a = 0.05f * (float)(i % 37);
        Quaternionf q = NormalizeSafe(Quaternionf(0.1f + a, 0.3f - a * 0.5f, 0.2f, 0.9f));
        PlainNode n;
        n.position[0] = 0.5f + 0.01f * (float)i;
        n.position[1] = 0.25f;
        n.position[2] = 1.0f - 0.003f * (float)i;
        n.rotation[0] = q.x;
        n.rotation[1] = q.y;
        n.rotation[2] = q.z;
        n.rotation[3] = q.w;
        n.scale[0] = 1.0f;
        n.scale[1] = (i % 3) == 0 ? 2.0f : 1.0f;
        n.scale[2] = 0.5f;
        return n;
    }

    // kQueries chains of `depth` levels each; the queries are the leaves. The engine reads back
    // what it stored so both sides start from the same bits.
    Case* BuildCase(int depth)
    {
        StartObjectLayerForBenchmarks();
        Case* c = new Case();
        c->levelsPerQuery = depth;
        int node = 0;
        for (int chain = 0; chain < kQueries; ++chain)
        {
            Transform* parent = nullptr;
            int parentSlot = -1;
            for (int level = 0; level < depth; ++level, ++node)
            {
                GameObject* go = CreateObjectFromCode<GameObject>();
                Transform* t = CreateObjectFromCode<Transform>();
                go->AddComponentInternal(t);
                if (parent != nullptr)
                    t->SetParent(parent, false);
                const PlainNode values = NodeValues(node);
                t->SetLocalPosition(Vector3f(values.position[0], values.position[1], values.position[2]));
                t->SetLocalRotation(Quaternionf(values.rotation[0], values.rotation[1], values.rotation[2], values.rotation[3]));
                t->SetLocalScale(Vector3f(values.scale[0], values.scale[1], values.scale[2]));

                PlainNode stored;
                const Vector3f p = t->GetLocalPosition();
                const Quaternionf q = t->GetLocalRotation();
                const Vector3f s = t->GetLocalScale();
                stored.position[0] = p.x; stored.position[1] = p.y; stored.position[2] = p.z;
                stored.rotation[0] = q.x; stored.rotation[1] = q.y; stored.rotation[2] = q.z; stored.rotation[3] = q.w;
                stored.scale[0] = s.x; stored.scale[1] = s.y; stored.scale[2] = s.z;
                c->plain.nodes.push_back(stored);
                c->plain.parents.push_back(parentSlot);
                parentSlot = node;
                parent = t;
            }
            c->plain.queries.push_back(parentSlot);
            c->engineQueries.push_back(parent);
        }
        c->output.resize(kQueries);

        // Both sides must give the same bits, or the comparison means nothing.
        for (int i = 0; i < kQueries; ++i)
        {
            float expected[3];
            PlainWorldPosition(c->plain, c->plain.queries[i], expected);
            const Vector3f got = c->engineQueries[i]->GetPosition();
            if (std::memcmp(expected, &got, sizeof(expected)) != 0)
            {
                std::fprintf(stderr, "world position differs from the plain math at depth %d, query %d\n", depth, i);
                std::abort();
            }
        }
        return c;
    }

    Case& Depth1()
    {
        static Case* c = BuildCase(1);
        return *c;
    }

    Case& DepthN()
    {
        static Case* c = BuildCase(kChainDepth);
        return *c;
    }

    template <class F>
    double TimePerLevel(Case& c, F&& pass)
    {
        pass();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPasses; ++i)
        {
            pass();
            benchmark::ClobberMemory();
        }
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        return ns / ((double)kPasses * kQueries * c.levelsPerQuery);
    }

    double PlainPass(Case& c)
    {
        return TimePerLevel(c, [&c] {
            for (int i = 0; i < kQueries; ++i)
                PlainWorldPosition(c.plain, c.plain.queries[i], &c.output[i].x);
        });
    }

    double EnginePass(Case& c)
    {
        return TimePerLevel(c, [&c] {
            for (int i = 0; i < kQueries; ++i)
                c.output[i] = c.engineQueries[i]->GetPosition();
        });
    }

    double PlainDepth1() { return PlainPass(Depth1()); }
    double EngineDepth1() { return EnginePass(Depth1()); }
    double PlainDepthN() { return PlainPass(DepthN()); }
    double EngineDepthN() { return EnginePass(DepthN()); }
}

HOTPATH_ROW("Transform::GetPosition, depth 1 (root)", "plain arrays, same math", &PlainDepth1, &EngineDepth1, 1.5);
HOTPATH_ROW("Transform::GetPosition, depth 16, per level", "plain arrays, same math", &PlainDepthN, &EngineDepthN, 1.5);
