/*
 * Turns 2D or 3D contours into triangles, convex polygons or boundary contours under a chosen
 * winding rule. AddContour links points into closed loops of a half-edge mesh. Tessellate projects
 * them to an (s, t) plane, sweeps a vertical line across it to mark faces inside or outside, cuts
 * or merges the inside faces, and copies them to flat arrays. The sweep takes events from the
 * vertex queue and keeps the edges that cross the line in a dictionary ordered by height, compared
 * at tess->event. A run deletes the mesh, so contours must be added again before the next one.
 */
#include "Runtime/2D/PolygonTessellator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Every function that can allocate returns false (or null) on failure; callers pass it up.
#define TESS_CHECK(expr) \
    do { if (!(expr)) return false; } while (0)

// ---------------------------------------------------------------------------------------------
// Pools

struct ItemPool
{
    const char* name;
    // In bytes, after CreateItemPool has rounded it up so that a free item can hold the list link.
    uint32_t itemSize;
    int32_t blockSize;
    // Linked through the first pointer-sized bytes of the free items, so the start of an item is
    // overwritten as soon as it goes back to the pool.
    void* freeList;
    int32_t freeCount;
    void* blocks; // each block starts with a link to the previous one
    // Borrowed, not owned. It points at the alloc member inside the tessellator, so the
    // tessellator must stay at one address while a pool exists.
    TessAllocator* alloc;
};

// Writes the limited value back through the reference, so the block size stored in the
// tessellator's allocator changes too. For example 5 becomes 16, 10000 becomes 4096 and 512 stays.
static int32_t ClampBlockSize(int32_t& size)
{
    if (size < 16) size = 16;
    if (size > 4096) size = 4096;
    return size;
}

// Makes an empty pool. The first block is fetched by the first PoolAllocate, so success here says
// nothing about memory for items.
static ItemPool* CreateItemPool(TessAllocator* alloc, const char* name, uint32_t itemSize, int32_t& blockSize)
{
    ItemPool* pool = (ItemPool*)alloc->allocate(alloc->userData, sizeof(ItemPool));
    if (pool == nullptr)
        return nullptr;
    pool->name = name;
    pool->itemSize = itemSize < sizeof(void*) ? (uint32_t)sizeof(void*) : itemSize;
    // Rounds up to a multiple of the pointer size to keep the links aligned. With 8-byte pointers
    // an item of 20 bytes becomes (20 + 7) & ~7 = 24.
    pool->itemSize = (pool->itemSize + sizeof(void*) - 1) & ~(uint32_t)(sizeof(void*) - 1);
    pool->blockSize = ClampBlockSize(blockSize);
    pool->freeList = nullptr;
    pool->freeCount = 0;
    pool->blocks = nullptr;
    pool->alloc = alloc;
    return pool;
}

// Releases whole blocks without visiting the items, so pointers into the pool are dead afterwards.
// Null is accepted, which lets CreateMesh clean up a partial failure with the same three calls.
static void DestroyItemPool(ItemPool* pool)
{
    if (pool == nullptr)
        return;
    void* block = pool->blocks;
    while (block != nullptr)
    {
        // The link lives inside the block, so it has to be read before the block is released.
        void* previous = *(void**)block;
        pool->alloc->release(pool->alloc->userData, block);
        block = previous;
    }
    pool->alloc->release(pool->alloc->userData, pool);
}

// Pops the head of the free list, fetching a new block first when fewer than two items are free.
// Contents are not cleared and may be stale, so callers must set the fields they rely on. A failed
// refill returns null and leaves the pool as it was, even if one item is still free.
static void* PoolAllocate(ItemPool* pool)
{
    if (pool->freeCount < 2)
    {
        // Two pointers are reserved although the link needs one, so with 8-byte pointers the items
        // begin 16 bytes into the block.
        const uint32_t header = sizeof(void*) * 2;
        uint64_t bytes = (uint64_t)pool->blockSize * pool->itemSize + header;
        char* block = (char*)pool->alloc->allocate(pool->alloc->userData, (uint32_t)bytes);
        if (block == nullptr)
            return nullptr;
        *(void**)block = pool->blocks;
        pool->blocks = block;
        char* items = block + header;
        // Threads the items from last to first, so the list hands them out in rising address
        // order.
        for (int32_t i = pool->blockSize - 1; i >= 0; --i)
        {
            void* item = items + (size_t)i * pool->itemSize;
            *(void**)item = pool->freeList;
            pool->freeList = item;
        }
        pool->freeCount += pool->blockSize;
    }
    void* item = pool->freeList;
    pool->freeList = *(void**)item;
    --pool->freeCount;
    return item;
}

// Gives no memory back to the allocator; that happens in DestroyItemPool. The item must have come
// from this same pool, which is not checked.
static void PoolFree(ItemPool* pool, void* item)
{
    *(void**)item = pool->freeList;
    pool->freeList = item;
    ++pool->freeCount;
}

// ---------------------------------------------------------------------------------------------
// Half-edge mesh

struct TessHalfEdge;
struct SweepRegion;

// Vertices form a circular list through the mesh's vHead. The edges that start at a vertex form a
// ring, reached from anEdge by following onext.
struct TessVertex
{
    TessVertex* next;
    TessVertex* prev;
    // One of the edges that start here. Code that removes that edge must first move this pointer
    // to another one.
    TessHalfEdge* anEdge;
    float coords[3];
    // Position in the sweep plane. ProjectPolygon derives it from coords, while vertices made at
    // crossings get s and t first and coords afterwards.
    float s, t;
    // Zero or more is a slot in the queue's array part; a negative value -(h + 1) stands for heap
    // handle h.
    int32_t queueHandle;
    int32_t outputNumber;
    // Number given by AddContour, or -1 for a vertex made during the sweep.
    int32_t inputIndex;
};

// A loop of edges joined by lnext. Faces form a circular list through the mesh's fHead.
struct TessFace
{
    TessFace* next;
    TessFace* prev;
    TessHalfEdge* anEdge;
    TessFace* trail;
    int32_t outputNumber;
    uint8_t marked;
    // Set from the region's winding when the sweep finishes the region. The output functions skip
    // faces where it is 0.
    uint8_t inside;
};

// One direction of an edge; the other direction is its twin. onext and lnext are stored and the
// remaining steps are derived from them. The two must agree: e->onext->twin->lnext has to be e,
// which is what Lprev relies on.
struct TessHalfEdge
{
    TessHalfEdge* next; // the twin's next is the previous edge
    TessHalfEdge* twin;
    TessHalfEdge* onext;
    TessHalfEdge* lnext;
    TessVertex* origin;
    TessFace* leftFace;
    // The sweep region whose upper edge this is, or null. SweepEvent uses it to tell whether an
    // event has an edge in the dictionary.
    SweepRegion* region;
    // Change of the winding number across this edge. AddContour gives the twin the negated value,
    // and splitting or merging edges carries both along. Edges made by MeshConnect start at 0 and
    // so do not change the count.
    int32_t winding;

    TessVertex* Dst() const { return twin->origin; }
    TessFace* Rface() const { return twin->leftFace; }
    TessHalfEdge* Oprev() const { return twin->lnext; }
    TessHalfEdge* Lprev() const { return onext->twin; }
    TessHalfEdge* Dnext() const { return Rprev()->twin; }
    TessHalfEdge* Rprev() const { return twin->onext; }
};

// Both directions are allocated as one item. e comes first, so the half with the lower address is
// also the pointer that goes back to the pool.
struct TessEdgePair
{
    TessHalfEdge e, twin;
};

// The heads are dummies that close the circular lists. A walk starts at the head's next and stops
// on reaching the head again, so an empty mesh needs no special case.
struct TessMesh
{
    TessVertex vHead;
    TessFace fHead;
    TessEdgePair eHead;
    ItemPool* edgePool;
    ItemPool* vertexPool;
    ItemPool* facePool;
};

static TessMesh* CreateMesh(PolygonTessellator* tess)
{
    TessAllocator* a = &tess->alloc;
    TessMesh* mesh = (TessMesh*)a->allocate(a->userData, sizeof(TessMesh));
    if (mesh == nullptr)
        return nullptr;
    // Zeroing also sets fHead.inside to 0, which MakeFace copies into faces linked before the
    // head, so the first faces start as outside.
    std::memset(mesh, 0, sizeof(TessMesh));
    mesh->edgePool = CreateItemPool(a, "Mesh Edges", sizeof(TessEdgePair), a->edgeBlockSize);
    mesh->vertexPool = CreateItemPool(a, "Mesh Vertices", sizeof(TessVertex), a->vertexBlockSize);
    mesh->facePool = CreateItemPool(a, "Mesh Faces", sizeof(TessFace), a->faceBlockSize);
    if (mesh->edgePool == nullptr || mesh->vertexPool == nullptr || mesh->facePool == nullptr)
    {
        DestroyItemPool(mesh->edgePool);
        DestroyItemPool(mesh->vertexPool);
        DestroyItemPool(mesh->facePool);
        a->release(a->userData, mesh);
        return nullptr;
    }
    TessVertex* v = &mesh->vHead;
    v->next = v->prev = v;
    TessFace* f = &mesh->fHead;
    f->next = f->prev = f;
    TessHalfEdge* e = &mesh->eHead.e;
    TessHalfEdge* eSym = &mesh->eHead.twin;
    // The empty edge list: e->next runs forward and twin->next runs backward, and here both lead
    // back to the head pair.
    e->next = e;
    e->twin = eSym;
    eSym->next = eSym;
    eSym->twin = e;
    return mesh;
}

// Drops the pools without unlinking single elements. DoneEdgeDict has to run before this, because
// it still writes through the edges of the regions.
static void DeleteMesh(PolygonTessellator* tess)
{
    TessMesh* mesh = tess->mesh;
    if (mesh == nullptr)
        return;
    DestroyItemPool(mesh->edgePool);
    DestroyItemPool(mesh->vertexPool);
    DestroyItemPool(mesh->facePool);
    tess->alloc.release(tess->alloc.userData, mesh);
    tess->mesh = nullptr;
}

// A new edge pair inserted in the edge list before eNext.
static TessHalfEdge* MakeEdgePair(TessMesh* mesh, TessHalfEdge* eNext)
{
    TessEdgePair* pair = (TessEdgePair*)PoolAllocate(mesh->edgePool);
    if (pair == nullptr)
        return nullptr;
    TessHalfEdge* e = &pair->e;
    TessHalfEdge* eSym = &pair->twin;
    // Step to the first half of the pair, the one whose next runs forward, because the relinking
    // below assumes it.
    if (eNext->twin < eNext)
        eNext = eNext->twin;
    TessHalfEdge* ePrev = eNext->twin->next;
    eSym->next = ePrev;
    ePrev->twin->next = e;
    e->next = eNext;
    eNext->twin->next = eSym;
    e->twin = eSym;
    // The new edge has a ring of its own at both ends, and its one loop runs along e and back
    // along the twin. Origins and faces are left null for the caller to fill.
    e->onext = e;
    e->lnext = eSym;
    e->origin = nullptr;
    e->leftFace = nullptr;
    e->winding = 0;
    e->region = nullptr;
    eSym->twin = e;
    eSym->onext = eSym;
    eSym->lnext = e;
    eSym->origin = nullptr;
    eSym->leftFace = nullptr;
    eSym->winding = 0;
    eSym->region = nullptr;
    return e;
}

// Swaps the onext links of a and b and repairs the matching lnext links. Edges in different origin
// rings get their rings joined; edges in the same ring get it cut in two, and the face loops
// behave likewise. Doing it twice with the same pair restores the links. Origins and faces are not
// touched, so callers must relabel them.
static void SpliceRings(TessHalfEdge* a, TessHalfEdge* b)
{
    TessHalfEdge* aOnext = a->onext;
    TessHalfEdge* bOnext = b->onext;
    aOnext->twin->lnext = b;
    bOnext->twin->lnext = a;
    a->onext = bOnext;
    b->onext = aOnext;
}

// Links vNew before vNext and labels the whole ring of eOrig with it. The ring must have its final
// shape first, since edges spliced in later are not relabelled.
static void MakeVertex(TessVertex* vNew, TessHalfEdge* eOrig, TessVertex* vNext)
{
    TessVertex* vPrev = vNext->prev;
    vNew->prev = vPrev;
    vPrev->next = vNew;
    vNew->next = vNext;
    vNext->prev = vNew;
    vNew->anEdge = eOrig;
    vNew->coords[0] = vNew->coords[1] = vNew->coords[2] = 0;
    vNew->s = vNew->t = 0;
    vNew->queueHandle = 0;
    vNew->outputNumber = -1;
    vNew->inputIndex = -1;
    TessHalfEdge* e = eOrig;
    do
    {
        e->origin = vNew;
        e = e->onext;
    }
    while (e != eOrig);
}

// Links fNew before fNext and labels the loop of eOrig with it. inside is inherited from fNext, so
// cutting an inside face gives two inside faces. A forward walk that stands on fNext does not meet
// the new face.
static void MakeFace(TessFace* fNew, TessHalfEdge* eOrig, TessFace* fNext)
{
    TessFace* fPrev = fNext->prev;
    fNew->prev = fPrev;
    fPrev->next = fNew;
    fNew->next = fNext;
    fNext->prev = fNew;
    fNew->anEdge = eOrig;
    fNew->trail = nullptr;
    fNew->outputNumber = -1;
    fNew->marked = 0;
    fNew->inside = fNext->inside;
    TessHalfEdge* e = eOrig;
    do
    {
        e->leftFace = fNew;
        e = e->lnext;
    }
    while (e != eOrig);
}

// Unlinks the pair from the edge list and frees it, starting from the first half because that is
// the address the pool handed out. The caller must already have taken the edge out of the rings at
// both ends.
static void KillEdge(TessMesh* mesh, TessHalfEdge* eDel)
{
    if (eDel->twin < eDel)
        eDel = eDel->twin;
    TessHalfEdge* eNext = eDel->next;
    TessHalfEdge* ePrev = eDel->twin->next;
    eNext->twin->next = ePrev;
    ePrev->twin->next = eNext;
    PoolFree(mesh->edgePool, eDel);
}

// Relabels the ring with newOrg before freeing the vertex; null is passed when the edge itself is
// about to go. The walk follows the present ring, so this has to run before a splice changes it.
static void KillVertex(TessMesh* mesh, TessVertex* vDel, TessVertex* newOrg)
{
    TessHalfEdge* eStart = vDel->anEdge;
    TessHalfEdge* e = eStart;
    do
    {
        e->origin = newOrg;
        e = e->onext;
    }
    while (e != eStart);
    TessVertex* vPrev = vDel->prev;
    TessVertex* vNext = vDel->next;
    vNext->prev = vPrev;
    vPrev->next = vNext;
    PoolFree(mesh->vertexPool, vDel);
}

// The same for a face loop. The inside flag of fDel is lost, so the flag of newLface decides for
// the merged area.
static void KillFace(TessMesh* mesh, TessFace* fDel, TessFace* newLface)
{
    TessHalfEdge* eStart = fDel->anEdge;
    TessHalfEdge* e = eStart;
    do
    {
        e->leftFace = newLface;
        e = e->lnext;
    }
    while (e != eStart);
    TessFace* fPrev = fDel->prev;
    TessFace* fNext = fDel->next;
    fNext->prev = fPrev;
    fPrev->next = fNext;
    PoolFree(mesh->facePool, fDel);
}

// An isolated edge with two new vertices and one new face.
static TessHalfEdge* MeshMakeEdge(TessMesh* mesh)
{
    // The allocations are chained so that a failure leaves the later pointers null, and the mesh
    // lists change only once the last one has succeeded.
    TessVertex* v1 = (TessVertex*)PoolAllocate(mesh->vertexPool);
    TessVertex* v2 = v1 ? (TessVertex*)PoolAllocate(mesh->vertexPool) : nullptr;
    TessFace* f = v2 ? (TessFace*)PoolAllocate(mesh->facePool) : nullptr;
    TessHalfEdge* e = f ? MakeEdgePair(mesh, &mesh->eHead.e) : nullptr;
    if (e == nullptr)
    {
        if (v1) PoolFree(mesh->vertexPool, v1);
        if (v2) PoolFree(mesh->vertexPool, v2);
        if (f) PoolFree(mesh->facePool, f);
        return nullptr;
    }
    MakeVertex(v1, e, &mesh->vHead);
    MakeVertex(v2, e->twin, &mesh->vHead);
    MakeFace(f, e, &mesh->fHead);
    return e;
}

// Joins or splits the rings of eOrg and eDst, merging or splitting vertices and faces.
static bool MeshSplice(TessMesh* mesh, TessHalfEdge* eOrg, TessHalfEdge* eDst)
{
    // When two vertices or faces are joined, eOrg's survive and eDst's are freed, so the argument
    // order decides whose position and inside flag are kept. When the edges already share a vertex
    // or face, that one is split and eDst's side gets the new object.
    if (eOrg == eDst)
        return true;
    bool joiningVertices = eDst->origin != eOrg->origin;
    bool joiningLoops = eDst->leftFace != eOrg->leftFace;
    TessVertex* vNew = nullptr;
    TessFace* fNew = nullptr;
    // Both allocations come before the first change, so a failure returns false with the mesh
    // intact.
    if (!joiningVertices && (vNew = (TessVertex*)PoolAllocate(mesh->vertexPool)) == nullptr)
        return false;
    if (!joiningLoops && (fNew = (TessFace*)PoolAllocate(mesh->facePool)) == nullptr)
    {
        if (vNew) PoolFree(mesh->vertexPool, vNew);
        return false;
    }
    // Relabelling follows the old rings and loops, so it has to come before SpliceRings joins
    // them.
    if (joiningVertices)
        KillVertex(mesh, eDst->origin, eOrg->origin);
    if (joiningLoops)
        KillFace(mesh, eDst->leftFace, eOrg->leftFace);
    SpliceRings(eDst, eOrg);
    if (!joiningVertices)
    {
        TessVertex* vOld = eOrg->origin;
        MakeVertex(vNew, eDst, vOld);
        std::memcpy(vNew->coords, vOld->coords, sizeof(vNew->coords));
        vNew->s = vOld->s;
        vNew->t = vOld->t;
        vNew->inputIndex = vOld->inputIndex;
        // The old anEdge may now belong to the split-off ring, so it is reset to an edge known to
        // have stayed.
        vOld->anEdge = eOrg;
    }
    if (!joiningLoops)
    {
        MakeFace(fNew, eDst, eOrg->leftFace);
        eOrg->leftFace->anEdge = eOrg;
    }
    return true;
}

// Removes an edge pair while keeping the anEdge pointers valid. Different faces on its two sides
// merge into the right-hand one; with the same face on both sides the loop may fall into two
// parts. A vertex that loses its last edge is freed.
static bool MeshDelete(TessMesh* mesh, TessHalfEdge* eDel)
{
    TessHalfEdge* eDelSym = eDel->twin;
    bool joiningLoops = eDel->leftFace != eDel->Rface();
    TessFace* fNew = nullptr;
    // A new face is needed when one face lies on both sides and the origin keeps other edges,
    // because the cut then separates the loop in two. It is allocated first so that a failure
    // changes nothing.
    if (!joiningLoops && eDel->onext != eDel && (fNew = (TessFace*)PoolAllocate(mesh->facePool)) == nullptr)
        return false;
    if (joiningLoops)
        KillFace(mesh, eDel->leftFace, eDel->Rface());
    if (eDel->onext == eDel)
    {
        KillVertex(mesh, eDel->origin, nullptr);
    }
    else
    {
        // These anEdge pointers may refer to eDel, so they are moved to its neighbours before the
        // splice, while Oprev and onext still lead there.
        eDel->Rface()->anEdge = eDel->Oprev();
        eDel->origin->anEdge = eDel->onext;
        SpliceRings(eDel, eDel->Oprev());
        if (!joiningLoops)
            MakeFace(fNew, eDel, eDel->leftFace);
    }
    if (eDelSym->onext == eDelSym)
    {
        KillVertex(mesh, eDelSym->origin, nullptr);
        KillFace(mesh, eDelSym->leftFace, nullptr);
    }
    else
    {
        eDel->leftFace->anEdge = eDelSym->Oprev();
        eDelSym->origin->anEdge = eDelSym->onext;
        SpliceRings(eDelSym, eDelSym->Oprev());
    }
    KillEdge(mesh, eDel);
    return true;
}

// A new edge from eOrg's destination to a new vertex, on eOrg's left face.
static TessHalfEdge* MeshAddEdgeVertex(TessMesh* mesh, TessHalfEdge* eOrg)
{
    TessVertex* vNew = (TessVertex*)PoolAllocate(mesh->vertexPool);
    if (vNew == nullptr)
        return nullptr;
    TessHalfEdge* eNew = MakeEdgePair(mesh, eOrg);
    if (eNew == nullptr)
    {
        PoolFree(mesh->vertexPool, vNew);
        return nullptr;
    }
    TessHalfEdge* eNewSym = eNew->twin;
    SpliceRings(eNew, eOrg->lnext);
    eNew->origin = eOrg->Dst();
    MakeVertex(vNew, eNewSym, eNew->origin);
    // The new edge dangles into the face without dividing it, so both halves get the same left
    // face.
    eNew->leftFace = eNewSym->leftFace = eOrg->leftFace;
    return eNew;
}

// Splits eOrg in two at a new vertex; returns the second half (starting at the new vertex).
static TessHalfEdge* MeshSplitEdge(TessMesh* mesh, TessHalfEdge* eOrg)
{
    // Grows a dangling edge at the far end of eOrg, then moves eOrg's end to the new vertex,
    // leaving eOrg and eNew in a line. eOrg keeps its origin. Passing a twin therefore leaves the
    // original half-edge starting at the new vertex; the sweep uses this so that a region's eUp
    // stays the left part of the split edge.
    TessHalfEdge* temp = MeshAddEdgeVertex(mesh, eOrg);
    if (temp == nullptr)
        return nullptr;
    TessHalfEdge* eNew = temp->twin;
    SpliceRings(eOrg->twin, eOrg->twin->Oprev());
    SpliceRings(eOrg->twin, eNew);
    eOrg->twin->origin = eNew->origin;
    eNew->Dst()->anEdge = eNew->twin;
    eNew->twin->leftFace = eOrg->Rface();
    // Both parts separate the same two sides, so the windings are copied unchanged.
    eNew->winding = eOrg->winding;
    eNew->twin->winding = eOrg->twin->winding;
    return eNew;
}

// A new edge from eOrg's destination to eDst's origin.
static TessHalfEdge* MeshConnect(TessMesh* mesh, TessHalfEdge* eOrg, TessHalfEdge* eDst)
{
    // If both edges lie on one face, the new edge cuts it and the new face takes the side to the
    // left of eNew; TessellateMonoRegion counts on that. If the faces differ, eDst's is merged
    // into eOrg's.
    bool joiningLoops = eDst->leftFace != eOrg->leftFace;
    TessFace* fNew = nullptr;
    if (!joiningLoops && (fNew = (TessFace*)PoolAllocate(mesh->facePool)) == nullptr)
        return nullptr;
    TessHalfEdge* eNew = MakeEdgePair(mesh, eOrg);
    if (eNew == nullptr)
    {
        if (fNew) PoolFree(mesh->facePool, fNew);
        return nullptr;
    }
    TessHalfEdge* eNewSym = eNew->twin;
    if (joiningLoops)
        KillFace(mesh, eDst->leftFace, eOrg->leftFace);
    SpliceRings(eNew, eOrg->lnext);
    SpliceRings(eNewSym, eDst);
    eNew->origin = eOrg->Dst();
    eNewSym->origin = eDst->origin;
    eNew->leftFace = eNewSym->leftFace = eOrg->leftFace;
    eOrg->leftFace->anEdge = eNewSym;
    if (!joiningLoops)
        MakeFace(fNew, eNew, eOrg->leftFace);
    return eNew;
}

// ---------------------------------------------------------------------------------------------
// Geometry on (s, t)

static inline bool VertEq(const TessVertex* u, const TessVertex* v) { return u->s == v->s && u->t == v->t; }
// The sweep order: by s, with ties broken by t, so that a vertical edge also has a definite left
// and right end. Equal points compare as true in both directions.
static inline bool VertLeq(const TessVertex* u, const TessVertex* v) { return u->s < v->s || (u->s == v->s && u->t <= v->t); }
// The same order with s and t exchanged, used by EdgeIntersect to find the t coordinate.
static inline bool TransLeq(const TessVertex* u, const TessVertex* v) { return u->t < v->t || (u->t == v->t && u->s <= v->s); }
static inline bool EdgeGoesLeft(const TessHalfEdge* e) { return VertLeq(e->Dst(), e->origin); }
static inline bool EdgeGoesRight(const TessHalfEdge* e) { return VertLeq(e->origin, e->Dst()); }
static inline float VertL1dist(const TessVertex* u, const TessVertex* v) { return std::fabs(u->s - v->s) + std::fabs(u->t - v->t); }

// Signed height of v above the edge from u to w, for points in VertLeq order; a vertical edge
// gives 0. For u = (0, 0), v = (1, 3), w = (4, 4) it is 3 + (0 - 4) * (1 / 4) = 2, as the edge
// passes s = 1 at t = 1.
static float EdgeEval(const TessVertex* u, const TessVertex* v, const TessVertex* w)
{
    float gapL = v->s - u->s, gapR = w->s - v->s;
    if (gapL + gapR > 0)
    {
        // Measuring from the nearer end limits rounding error and gives exactly 0 when v coincides
        // with that end.
        if (gapL < gapR)
            return (v->t - u->t) + (u->t - w->t) * (gapL / (gapL + gapR));
        return (v->t - w->t) + (w->t - u->t) * (gapR / (gapL + gapR));
    }
    return 0;
}

// Has the sign of EdgeEval but avoids the division, so the value is scaled by w->s - u->s. The
// example points (0, 0), (1, 3), (4, 4) give (3 - 4) * 1 + (3 - 0) * 3 = 8, which is 2 * 4.
// Positive means that v is above the edge.
static float EdgeSign(const TessVertex* u, const TessVertex* v, const TessVertex* w)
{
    float gapL = v->s - u->s, gapR = w->s - v->s;
    if (gapL + gapR > 0)
        return (v->t - w->t) * gapL + (v->t - u->t) * gapR;
    return 0;
}

// EdgeEval with the axes exchanged: the signed distance in s from the edge to v, for points in
// TransLeq order.
static float TransEval(const TessVertex* u, const TessVertex* v, const TessVertex* w)
{
    float gapL = v->t - u->t, gapR = w->t - v->t;
    if (gapL + gapR > 0)
    {
        if (gapL < gapR)
            return (v->s - u->s) + (u->s - w->s) * (gapL / (gapL + gapR));
        return (v->s - w->s) + (w->s - u->s) * (gapR / (gapL + gapR));
    }
    return 0;
}

// EdgeSign with the axes exchanged, again for points in TransLeq order.
static float TransSign(const TessVertex* u, const TessVertex* v, const TessVertex* w)
{
    float gapL = v->t - u->t, gapR = w->t - v->t;
    if (gapL + gapR > 0)
        return (v->s - w->s) * gapL + (v->s - u->s) * gapR;
    return 0;
}

// Tests for a counter-clockwise turn and also accepts points on one line, so MergeConvexFaces
// allows straight corners. For (0, 0), (1, 0), (1, 1) the sum is 0 + 1 * (1 - 0) + 0 = 1, a left
// turn.
static bool VertCCW(const TessVertex* u, const TessVertex* v, const TessVertex* w)
{
    return u->s * (v->t - w->t) + v->s * (w->t - u->t) + w->s * (u->t - v->t) >= 0;
}

// Divides the span from x to y in the ratio a to b: a = 1, x = 0, b = 3, y = 4 gives 0 + 4 * (1 /
// 4) = 1. Negative weights count as 0 and two zero weights give the midpoint, which avoids
// dividing by zero.
static float Interpolate(float a, float x, float b, float y)
{
    a = a < 0 ? 0 : a;
    b = b < 0 ? 0 : b;
    if (a <= b)
    {
        if (b == 0)
            return (x + y) / 2;
        return x + (y - x) * (a / (a + b));
    }
    return y + (x - y) * (b / (a + b));
}

template<class T> static inline void SwapPtr(T*& a, T*& b) { T* t = a; a = b; b = t; }

// Finds s and t in separate passes, ordering the ends by VertLeq and then by TransLeq. In a pass
// the two middle points of the four bracket the crossing, and the result is interpolated between
// them, which keeps rounding from throwing it far off. For (0, 0)-(4, 4) and (0, 4)-(4, 0) the
// first pass has z1 = z2 = 16 and interpolates between 0 and 4, so s = 2.
static void EdgeIntersect(TessVertex* o1, TessVertex* d1, TessVertex* o2, TessVertex* d2, TessVertex* v)
{
    float z1, z2;
    if (!VertLeq(o1, d1)) SwapPtr(o1, d1);
    if (!VertLeq(o2, d2)) SwapPtr(o2, d2);
    if (!VertLeq(o1, o2)) { SwapPtr(o1, o2); SwapPtr(d1, d2); }
    // The edges do not overlap along this axis, so there is no true crossing; the middle of the
    // gap is used.
    if (!VertLeq(o2, d1))
        v->s = (o2->s + d1->s) / 2;
    else if (VertLeq(d1, d2))
    {
        z1 = EdgeEval(o1, o2, d1);
        z2 = EdgeEval(o2, d1, d2);
        // Which edge is on top decides the sign of both values. They are flipped together because
        // Interpolate treats negative weights as 0.
        if (z1 + z2 < 0) { z1 = -z1; z2 = -z2; }
        v->s = Interpolate(z1, o2->s, z2, d1->s);
    }
    else
    {
        z1 = EdgeSign(o1, o2, d1);
        z2 = -EdgeSign(o1, d2, d1);
        if (z1 + z2 < 0) { z1 = -z1; z2 = -z2; }
        v->s = Interpolate(z1, o2->s, z2, d2->s);
    }

    // The pointers are local copies, so they can be reordered for the t pass without affecting the
    // caller.
    if (!TransLeq(o1, d1)) SwapPtr(o1, d1);
    if (!TransLeq(o2, d2)) SwapPtr(o2, d2);
    if (!TransLeq(o1, o2)) { SwapPtr(o1, o2); SwapPtr(d1, d2); }
    if (!TransLeq(o2, d1))
        v->t = (o2->t + d1->t) / 2;
    else if (TransLeq(d1, d2))
    {
        z1 = TransEval(o1, o2, d1);
        z2 = TransEval(o2, d1, d2);
        if (z1 + z2 < 0) { z1 = -z1; z2 = -z2; }
        v->t = Interpolate(z1, o2->t, z2, d1->t);
    }
    else
    {
        z1 = TransSign(o1, o2, d1);
        z2 = -TransSign(o1, d2, d1);
        if (z1 + z2 < 0) { z1 = -z1; z2 = -z2; }
        v->t = Interpolate(z1, o2->t, z2, d2->t);
    }
}

// ---------------------------------------------------------------------------------------------
// Vertex queue: a sorted array for the input vertices, a heap for those made during the sweep.
// Handles: array slots are 0 .. n-1; heap handles are stored as -(h + 1).

struct VertexQueue
{
    TessVertex** keys;   // array part, by slot
    TessVertex*** order; // sorted descending, pointers into keys
    int32_t arraySize, arrayMax;
    bool initialized;
    // heap part, indexed from 1
    int32_t* nodes;        // node -> handle
    TessVertex** handleKey; // handle -> vertex
    int32_t* handleNode;    // handle -> node
    int32_t heapSize, heapMax;
    // 0 ends the list, so 0 is not used as a handle.
    int32_t freeHandle;     // list threaded through handleNode
    TessAllocator* alloc;
};

// arraySize: input vertices; heapSize: the slack for vertices made during the sweep.
static VertexQueue* CreateVertexQueue(TessAllocator* a, int32_t size, int32_t heapSize)
{
    VertexQueue* q = (VertexQueue*)a->allocate(a->userData, sizeof(VertexQueue));
    if (q == nullptr)
        return nullptr;
    std::memset(q, 0, sizeof(VertexQueue));
    q->alloc = a;
    q->arrayMax = size;
    q->heapMax = heapSize;
    // The spare element avoids a zero-byte request for an empty mesh; in the heap arrays below it
    // makes room for indexing from 1.
    q->keys = (TessVertex**)a->allocate(a->userData, (uint32_t)(sizeof(TessVertex*) * (size + 1)));
    q->nodes = (int32_t*)a->allocate(a->userData, (uint32_t)(sizeof(int32_t) * (heapSize + 1)));
    q->handleKey = (TessVertex**)a->allocate(a->userData, (uint32_t)(sizeof(TessVertex*) * (heapSize + 1)));
    q->handleNode = (int32_t*)a->allocate(a->userData, (uint32_t)(sizeof(int32_t) * (heapSize + 1)));
    q->freeHandle = 0;
    if (q->keys == nullptr || q->nodes == nullptr || q->handleKey == nullptr || q->handleNode == nullptr)
    {
        if (q->keys) a->release(a->userData, q->keys);
        if (q->nodes) a->release(a->userData, q->nodes);
        if (q->handleKey) a->release(a->userData, q->handleKey);
        if (q->handleNode) a->release(a->userData, q->handleNode);
        a->release(a->userData, q);
        return nullptr;
    }
    q->nodes[1] = 1;
    q->handleKey[1] = nullptr;
    return q;
}

static void DestroyVertexQueue(VertexQueue* q)
{
    if (q == nullptr)
        return;
    TessAllocator* a = q->alloc;
    a->release(a->userData, q->keys);
    if (q->order) a->release(a->userData, q->order);
    a->release(a->userData, q->nodes);
    a->release(a->userData, q->handleKey);
    a->release(a->userData, q->handleNode);
    a->release(a->userData, q);
}

// True for equal keys as well, so HeapUp and HeapDown stop on a tie instead of swapping.
static inline bool HeapLess(VertexQueue* q, int32_t nodeA, int32_t nodeB)
{
    return VertLeq(q->handleKey[q->nodes[nodeA]], q->handleKey[q->nodes[nodeB]]);
}

// Updates nodes and handleNode together so that they stay inverse to each other; deletion by
// handle depends on it.
static void HeapSwap(VertexQueue* q, int32_t a, int32_t b)
{
    int32_t ha = q->nodes[a], hb = q->nodes[b];
    q->nodes[a] = hb;
    q->nodes[b] = ha;
    q->handleNode[hb] = a;
    q->handleNode[ha] = b;
}

static void HeapUp(VertexQueue* q, int32_t node)
{
    while (node > 1)
    {
        int32_t parent = node / 2;
        if (HeapLess(q, parent, node))
            break;
        HeapSwap(q, parent, node);
        node = parent;
    }
}

static void HeapDown(VertexQueue* q, int32_t node)
{
    for (;;)
    {
        int32_t child = node * 2;
        if (child > q->heapSize)
            break;
        if (child < q->heapSize && HeapLess(q, child + 1, child))
            ++child;
        if (HeapLess(q, node, child))
            break;
        HeapSwap(q, node, child);
        node = child;
    }
}

// Needs the reallocate callback; without it the heap is limited to the size given at creation. A
// capacity of 8 becomes 17. The array pointers are stored as soon as they are returned and heapMax
// is raised last, so after a failure midway heapMax does not exceed what the arrays can hold.
static bool GrowHeap(VertexQueue* q)
{
    TessAllocator* a = q->alloc;
    if (a->reallocate == nullptr)
        return false;
    int32_t newMax = q->heapMax * 2 + 1;
    int32_t* nodes = (int32_t*)a->reallocate(a->userData, q->nodes, (uint32_t)(sizeof(int32_t) * (newMax + 1)));
    if (nodes == nullptr)
        return false;
    q->nodes = nodes;
    TessVertex** keys = (TessVertex**)a->reallocate(a->userData, q->handleKey, (uint32_t)(sizeof(TessVertex*) * (newMax + 1)));
    if (keys == nullptr)
        return false;
    q->handleKey = keys;
    int32_t* hn = (int32_t*)a->reallocate(a->userData, q->handleNode, (uint32_t)(sizeof(int32_t) * (newMax + 1)));
    if (hn == nullptr)
        return false;
    q->handleNode = hn;
    q->heapMax = newMax;
    return true;
}

// Returns false when the heap cannot grow.
static bool QueueInsertHeap(VertexQueue* q, TessVertex* v)
{
    int32_t handle;
    if (q->freeHandle != 0)
    {
        // A freed handle shows that the heap was larger before, so the arrays already have room
        // and no growth check is needed.
        handle = q->freeHandle;
        q->freeHandle = q->handleNode[handle];
    }
    else
    {
        if (q->heapSize + 1 > q->heapMax)
            TESS_CHECK(GrowHeap(q));
        // with no freed handle, handles 1 .. heapSize are all in use
        handle = q->heapSize + 1;
    }
    int32_t node = ++q->heapSize;
    q->nodes[node] = handle;
    q->handleNode[handle] = node;
    q->handleKey[handle] = v;
    HeapUp(q, node);
    // Handle 1 is stored as -2, which cannot be confused with an array slot; QueueDelete turns it
    // back with -(-2) - 1 = 1.
    v->queueHandle = -(handle + 1);
    return true;
}

// Fills the gap with the last node, which comes from another branch and so may have to rise or
// sink. The handle joins the free list after the swap, because the swap itself writes handleNode.
static void QueueDeleteHeap(VertexQueue* q, int32_t handle)
{
    int32_t node = q->handleNode[handle];
    int32_t last = q->heapSize;
    if (node != last)
    {
        HeapSwap(q, node, last);
    }
    --q->heapSize;
    q->handleKey[handle] = nullptr;
    q->handleNode[handle] = q->freeHandle;
    q->freeHandle = handle;
    if (node <= q->heapSize)
    {
        HeapUp(q, node);
        HeapDown(q, node);
    }
}

// In the array part the slot is just emptied. order still points at it, and QueueTrimArray drops
// it once it reaches the small end.
static void QueueDelete(VertexQueue* q, TessVertex* v)
{
    int32_t h = v->queueHandle;
    if (h < 0)
        QueueDeleteHeap(q, -h - 1);
    else
        q->keys[h] = nullptr;
}

// Sorts the array part descending (minimum at the end) with a randomised quicksort.
static bool QueueInit(VertexQueue* q)
{
    TessAllocator* a = q->alloc;
    int32_t n = q->arraySize;
    // Sorting pointers to the slots leaves the vertices where they are, so queueHandle stays valid
    // and QueueDelete needs no search.
    q->order = (TessVertex***)a->allocate(a->userData, (uint32_t)(sizeof(TessVertex**) * (n + 1)));
    if (q->order == nullptr)
        return false;
    for (int32_t i = 0; i < n; ++i)
        q->order[i] = &q->keys[i];

    struct Range { TessVertex*** p; TessVertex*** r; };
    // 64 ranges are enough: the larger part is pushed and the smaller one is handled first, so the
    // range in hand at least halves each time and a 32-bit count allows about 31 levels.
    Range stack[64];
    int top = 0;
    uint32_t seed = 2016473283u;
    if (n > 1)
        stack[top++] = {q->order, q->order + n - 1};
    auto greater = [](TessVertex** x, TessVertex** y) { return !VertLeq(*x, *y); };
    while (top > 0)
    {
        Range range = stack[--top];
        TessVertex*** p = range.p;
        TessVertex*** r = range.r;
        // Ranges of 11 elements or fewer are left to the insertion sort below.
        while (r > p + 10)
        {
            seed = seed * 1539415821u + 1u;
            TessVertex*** i = p + seed % (uint32_t)(r - p + 1);
            TessVertex** piv = *i;
            *i = *p;
            *p = piv;
            // Neither scan needs a bounds check: the pivot at the front stops both on the first
            // pass, and later the exchanged elements do.
            i = p - 1;
            TessVertex*** j = r + 1;
            do
            {
                do ++i; while (greater(*i, piv));
                do --j; while (greater(piv, *j));
                TessVertex** tmp = *i; *i = *j; *j = tmp;
            }
            while (i < j);
            TessVertex** tmp = *i; *i = *j; *j = tmp; // undo the last swap
            if (i - p < r - j)
            {
                stack[top++] = {j + 1, r};
                r = i - 1;
            }
            else
            {
                stack[top++] = {p, i - 1};
                p = j + 1;
            }
        }
        for (TessVertex*** i = p + 1; i <= r; ++i)
        {
            TessVertex** piv = *i;
            TessVertex*** j = i;
            for (; j > p && greater(piv, *(j - 1)); --j)
                *j = *(j - 1);
            *j = piv;
        }
    }
    q->arrayMax = n;
    q->initialized = true;
    return true;
}

// Drops emptied slots from the small end. QueueMinimum and QueueExtractMin call it first, so the
// last order entry they read is not null.
static void QueueTrimArray(VertexQueue* q)
{
    while (q->arraySize > 0 && *q->order[q->arraySize - 1] == nullptr)
        --q->arraySize;
}

// Compares the smallest vertex of each part without removing it; null means that both are empty.
// ComputeInterior uses it to spot further vertices at the event's position.
static TessVertex* QueueMinimum(VertexQueue* q)
{
    QueueTrimArray(q);
    TessVertex* heapMin = q->heapSize > 0 ? q->handleKey[q->nodes[1]] : nullptr;
    if (q->arraySize == 0)
        return heapMin;
    TessVertex* arrMin = *q->order[q->arraySize - 1];
    if (heapMin != nullptr && VertLeq(heapMin, arrMin))
        return heapMin;
    return arrMin;
}

// On a tie the heap vertex goes first. Null when both parts are empty, which ends the sweep loop.
static TessVertex* QueueExtractMin(VertexQueue* q)
{
    QueueTrimArray(q);
    TessVertex* heapMin = q->heapSize > 0 ? q->handleKey[q->nodes[1]] : nullptr;
    if (q->arraySize == 0 || (heapMin != nullptr && VertLeq(heapMin, *q->order[q->arraySize - 1])))
    {
        if (heapMin != nullptr)
            QueueDeleteHeap(q, q->nodes[1]);
        return heapMin;
    }
    TessVertex* v = *q->order[q->arraySize - 1];
    *q->order[q->arraySize - 1] = nullptr;
    --q->arraySize;
    return v;
}

// ---------------------------------------------------------------------------------------------
// Sweep regions and the edge dictionary

struct DictNode
{
    // Null marks the list head, so searches stop there and RegionAbove of the topmost region gives
    // null.
    SweepRegion* key;
    DictNode* next;
    DictNode* prev;
};

// A circular list from the lowest edge at head.next to the highest at head.prev. Searches are
// linear, so an event costs more the more edges cross the sweep line.
struct EdgeDictionary
{
    DictNode head;
    ItemPool* nodePool;
    PolygonTessellator* tess;
};

// The space between eUp and the upper edge of the next region down. The region, its dictionary
// node and eUp->region refer to each other, so they have to be changed together, as
// AddRegionBelow, FixUpperEdge and DeleteRegion do.
struct SweepRegion
{
    // Runs from right to left: the origin is the right end and the destination the left end. The
    // region is therefore on its left side, and leftFace is the region's face.
    TessHalfEdge* eUp;
    DictNode* nodeUp;
    // Sum of the edge windings from the top of the dictionary down to and including eUp.
    int32_t windingNumber;
    bool inside;
    bool sentinel;
    // Set when eUp or the edge below it has changed, so that WalkDirtyRegions checks the pair
    // again.
    bool dirty;
    // eUp is a temporary edge added by ConnectRightVertex, to be replaced when a later vertex
    // offers a better connection.
    bool fixUpperEdge;
};

static inline SweepRegion* RegionBelow(SweepRegion* r) { return r->nodeUp->prev->key; }
static inline SweepRegion* RegionAbove(SweepRegion* r) { return r->nodeUp->next->key; }

// True when the edge of reg1 is at or below that of reg2 at the event. Edges that end at the event
// meet there, so their slopes are compared through their right ends. Otherwise EdgeEval tells how
// far the event is above each edge, and the lower edge has the larger value. tess->event must be
// set, with both edges spanning it.
static bool EdgeLeq(PolygonTessellator* tess, SweepRegion* reg1, SweepRegion* reg2)
{
    TessVertex* ev = tess->event;
    TessHalfEdge* e1 = reg1->eUp;
    TessHalfEdge* e2 = reg2->eUp;
    if (e1->Dst() == ev)
    {
        if (e2->Dst() == ev)
        {
            if (VertLeq(e1->origin, e2->origin))
                return EdgeSign(e2->Dst(), e1->origin, e2->origin) <= 0;
            return EdgeSign(e1->Dst(), e2->origin, e1->origin) >= 0;
        }
        return EdgeSign(e2->Dst(), ev, e2->origin) <= 0;
    }
    if (e2->Dst() == ev)
        return EdgeSign(e1->Dst(), ev, e1->origin) >= 0;
    float t1 = EdgeEval(e1->Dst(), ev, e1->origin);
    float t2 = EdgeEval(e2->Dst(), ev, e2->origin);
    return t1 >= t2;
}

// Walks down from node until it finds an entry at or below key, and inserts just above that. The
// new key must belong below node; passing the list head searches from the top.
static DictNode* DictInsertBefore(EdgeDictionary* dict, DictNode* node, SweepRegion* key)
{
    do
    {
        node = node->prev;
    }
    while (node->key != nullptr && !EdgeLeq(dict->tess, node->key, key));
    DictNode* newNode = (DictNode*)PoolAllocate(dict->nodePool);
    if (newNode == nullptr)
        return nullptr;
    newNode->key = key;
    newNode->next = node->next;
    node->next->prev = newNode;
    newNode->prev = node;
    node->next = newNode;
    return newNode;
}

// Walks up from the bottom to the first entry at or above key. If there is none it returns the
// head, whose key is null.
static DictNode* DictSearch(EdgeDictionary* dict, SweepRegion* key)
{
    DictNode* node = &dict->head;
    do
    {
        node = node->next;
    }
    while (node->key != nullptr && !EdgeLeq(dict->tess, key, node->key));
    return node;
}

static void DictDelete(EdgeDictionary* dict, DictNode* node)
{
    node->next->prev = node->prev;
    node->prev->next = node->next;
    PoolFree(dict->nodePool, node);
}

// A rule outside the five listed puts nothing inside. A winding of -3 is inside under odd,
// non-zero, negative and abs-geq-two, but not under positive.
static bool IsWindingInside(PolygonTessellator* tess, int32_t n)
{
    switch (tess->windingRule)
    {
        case kTessWindingOdd: return (n & 1) != 0;
        case kTessWindingNonZero: return n != 0;
        case kTessWindingPositive: return n > 0;
        case kTessWindingNegative: return n < 0;
        case kTessWindingAbsGeqTwo: return n >= 2 || n <= -2;
        default: return false;
    }
}

// Clears eUp->region so that SweepEvent does not take the edge for one still in the dictionary.
// The mesh edge stays; callers that want it gone delete it themselves, through a pointer saved
// beforehand.
static void DeleteRegion(PolygonTessellator* tess, SweepRegion* reg)
{
    reg->eUp->region = nullptr;
    DictDelete(tess->dict, reg->nodeUp);
    PoolFree(tess->regionPool, reg);
}

// Swaps the temporary upper edge for newEdge and deletes the old one from the mesh. The region
// keeps its dictionary node, so newEdge has to fit the same place in the height order.
static bool FixUpperEdge(PolygonTessellator* tess, SweepRegion* reg, TessHalfEdge* newEdge)
{
    TESS_CHECK(MeshDelete(tess->mesh, reg->eUp));
    reg->fixUpperEdge = false;
    reg->eUp = newEdge;
    newEdge->region = reg;
    return true;
}

// Climbs past the regions whose upper edges have the same right end and returns the one above
// them. If that one has a temporary upper edge, it is reconnected to the shared vertex and so
// joins the group, and the result moves up once more.
static SweepRegion* TopLeftRegion(PolygonTessellator* tess, SweepRegion* reg)
{
    TessVertex* org = reg->eUp->origin;
    do
    {
        reg = RegionAbove(reg);
    }
    while (reg->eUp->origin == org);
    if (reg->fixUpperEdge)
    {
        TessHalfEdge* e = MeshConnect(tess->mesh, RegionBelow(reg)->eUp->twin, reg->eUp->lnext);
        if (e == nullptr || !FixUpperEdge(tess, reg, e))
            return nullptr;
        reg = RegionAbove(reg);
    }
    return reg;
}

// The same climb for upper edges that share a left end; here nothing is reconnected.
static SweepRegion* TopRightRegion(SweepRegion* reg)
{
    TessVertex* dst = reg->eUp->Dst();
    do
    {
        reg = RegionAbove(reg);
    }
    while (reg->eUp->Dst() == dst);
    return reg;
}

// eUp is set before DictInsertBefore because the comparison reads it. Winding and inside are
// placeholders that ComputeWinding or AddRightEdges fills in.
static SweepRegion* AddRegionBelow(PolygonTessellator* tess, SweepRegion* regAbove, TessHalfEdge* eNewUp)
{
    SweepRegion* regNew = (SweepRegion*)PoolAllocate(tess->regionPool);
    if (regNew == nullptr)
        return nullptr;
    regNew->eUp = eNewUp;
    regNew->nodeUp = DictInsertBefore(tess->dict, regAbove->nodeUp, regNew);
    if (regNew->nodeUp == nullptr)
    {
        PoolFree(tess->regionPool, regNew);
        return nullptr;
    }
    regNew->windingNumber = 0;
    regNew->inside = false;
    regNew->fixUpperEdge = false;
    regNew->sentinel = false;
    regNew->dirty = false;
    eNewUp->region = regNew;
    return regNew;
}

// Builds on the region above, so new regions must be computed from the top down. With 1 above and
// an edge winding of -1 the result is 0.
static void ComputeWinding(PolygonTessellator* tess, SweepRegion* reg)
{
    reg->windingNumber = RegionAbove(reg)->windingNumber + reg->eUp->winding;
    reg->inside = IsWindingInside(tess, reg->windingNumber);
}

// Hands the sweep's verdict over to the mesh face left of eUp and then drops the region.
static void FinishRegion(PolygonTessellator* tess, SweepRegion* reg)
{
    TessHalfEdge* e = reg->eUp;
    TessFace* f = e->leftFace;
    f->inside = reg->inside;
    f->anEdge = e;
    DeleteRegion(tess, reg);
}

// Finishes the regions from regFirst down to regLast (exclusive); returns the lowest left edge
// through *outEdge.
static bool FinishLeftRegions(PolygonTessellator* tess, SweepRegion* regFirst, SweepRegion* regLast, TessHalfEdge** outEdge)
{
    // Walks down the edges that share the right end of regFirst's edge. The walk stops at regLast
    // or at the first permanent edge with another right end; a null regLast leaves the second
    // condition to end it.
    SweepRegion* regPrev = regFirst;
    TessHalfEdge* ePrev = regFirst->eUp;
    while (regPrev != regLast)
    {
        regPrev->fixUpperEdge = false;
        SweepRegion* reg = RegionBelow(regPrev);
        TessHalfEdge* e = reg->eUp;
        if (e->origin != ePrev->origin)
        {
            // A temporary edge can be redirected to this vertex and so joins the group; a
            // permanent one belongs to something else and ends the walk.
            if (!reg->fixUpperEdge)
            {
                FinishRegion(tess, regPrev);
                break;
            }
            e = MeshConnect(tess->mesh, ePrev->Lprev(), e->twin);
            TESS_CHECK(e != nullptr);
            TESS_CHECK(FixUpperEdge(tess, reg, e));
        }
        // The ring can disagree with the dictionary order after rounding. The first splice takes e
        // out of the ring and the second puts it back directly after ePrev.
        if (ePrev->onext != e)
        {
            TESS_CHECK(MeshSplice(tess->mesh, e->Oprev(), e));
            TESS_CHECK(MeshSplice(tess->mesh, ePrev, e));
        }
        FinishRegion(tess, regPrev);
        ePrev = reg->eUp;
        regPrev = reg;
    }
    *outEdge = ePrev;
    return true;
}

// Used when two coincident edges become one: the survivor carries the sum on both halves. Windings
// of 1 and -1 leave an edge of winding 0.
static void AddWinding(TessHalfEdge* eDst, TessHalfEdge* eSrc)
{
    eDst->winding += eSrc->winding;
    eDst->twin->winding += eSrc->twin->winding;
}

static bool WalkDirtyRegions(PolygonTessellator* tess, SweepRegion* regUp);

// Result of the splice and intersection checks: failed, nothing done, or something changed.
enum TessCheck { kCheckFailed = -1, kCheckNo = 0, kCheckYes = 1 };

// Tests whether the nearer of the two right ends lies on or beyond the wrong side of the other
// edge, and if so splices it into that edge. Touching counts, so edges that meet are joined. After
// kCheckYes both edges start at the same vertex, which AddRightEdges relies on.
static int CheckForRightSplice(PolygonTessellator* tess, SweepRegion* regUp)
{
    SweepRegion* regLo = RegionBelow(regUp);
    TessHalfEdge* eUp = regUp->eUp;
    TessHalfEdge* eLo = regLo->eUp;
    if (VertLeq(eUp->origin, eLo->origin))
    {
        if (EdgeSign(eLo->Dst(), eUp->origin, eLo->origin) > 0)
            return kCheckNo;
        if (!VertEq(eUp->origin, eLo->origin))
        {
            // Splitting the twin leaves eLo as the left part, still the edge of regLo. The vertex
            // made by the split is discarded in the splice, which keeps eUp's origin.
            if (MeshSplitEdge(tess->mesh, eLo->twin) == nullptr)
                return kCheckFailed;
            if (!MeshSplice(tess->mesh, eUp, eLo->Oprev()))
                return kCheckFailed;
            regUp->dirty = regLo->dirty = true;
        }
        else if (eUp->origin != eLo->origin)
        {
            // The splice frees eUp's origin, so it must leave the queue first or the queue would
            // keep a dead pointer.
            QueueDelete(tess->queue, eUp->origin);
            if (!MeshSplice(tess->mesh, eLo->Oprev(), eUp))
                return kCheckFailed;
        }
    }
    else
    {
        if (EdgeSign(eUp->Dst(), eLo->origin, eUp->origin) < 0)
            return kCheckNo;
        RegionAbove(regUp)->dirty = regUp->dirty = true;
        if (MeshSplitEdge(tess->mesh, eUp->twin) == nullptr)
            return kCheckFailed;
        if (!MeshSplice(tess->mesh, eLo->Oprev(), eUp))
            return kCheckFailed;
    }
    return kCheckYes;
}

// The counterpart for left ends: the one further right is spliced into the other edge if it is on
// the wrong side. The sweep has already passed this spot, so the face beside the split-off part is
// given its inside flag directly.
static int CheckForLeftSplice(PolygonTessellator* tess, SweepRegion* regUp)
{
    SweepRegion* regLo = RegionBelow(regUp);
    TessHalfEdge* eUp = regUp->eUp;
    TessHalfEdge* eLo = regLo->eUp;
    if (VertLeq(eUp->Dst(), eLo->Dst()))
    {
        if (EdgeSign(eUp->Dst(), eLo->Dst(), eUp->origin) < 0)
            return kCheckNo;
        RegionAbove(regUp)->dirty = regUp->dirty = true;
        TessHalfEdge* e = MeshSplitEdge(tess->mesh, eUp);
        if (e == nullptr || !MeshSplice(tess->mesh, eLo->twin, e))
            return kCheckFailed;
        e->leftFace->inside = regUp->inside;
    }
    else
    {
        if (EdgeSign(eLo->Dst(), eUp->Dst(), eLo->origin) > 0)
            return kCheckNo;
        regUp->dirty = regLo->dirty = true;
        TessHalfEdge* e = MeshSplitEdge(tess->mesh, eLo);
        if (e == nullptr || !MeshSplice(tess->mesh, eUp->lnext, eLo->twin))
            return kCheckFailed;
        e->Rface()->inside = regUp->inside;
    }
    return kCheckYes;
}

// Adds the share of one edge to isect, with the nearer end weighing more and the two weights
// summing to 0.5. At distance 1 from org and 3 from dst the weights are 0.5 * 3 / 4 = 0.375 and
// 0.5 * 1 / 4 = 0.125.
static void VertexWeights(TessVertex* isect, const TessVertex* org, const TessVertex* dst, float* weights)
{
    float t1 = VertL1dist(org, isect);
    float t2 = VertL1dist(dst, isect);
    if (t1 + t2 > 0)
    {
        weights[0] = 0.5f * t2 / (t1 + t2);
        weights[1] = 0.5f * t1 / (t1 + t2);
    }
    else
    {
        weights[0] = weights[1] = 0.25f;
    }
    for (int i = 0; i < 3; ++i)
        isect->coords[i] += weights[0] * org->coords[i] + weights[1] * dst->coords[i];
}

// Averages the positions on the two crossing edges, so edges that pass at different depths meet
// halfway. isect must already have s and t, because the weights come from distances in the sweep
// plane.
static void GetIntersectData(TessVertex* isect, const TessVertex* orgUp, const TessVertex* dstUp, const TessVertex* orgLo, const TessVertex* dstLo)
{
    float weights[4];
    isect->coords[0] = isect->coords[1] = isect->coords[2] = 0;
    isect->inputIndex = -1;
    VertexWeights(isect, orgUp, dstUp, &weights[0]);
    VertexWeights(isect, orgLo, dstLo, &weights[2]);
}

// Enters the right-going edges from eFirst up to but not including eLast, in onext order, as
// regions below regUp, then walks down them to fix the ring and compute windings. eTopLeft is the
// ring edge the walk starts from; null means that it is looked up. With cleanUp false the dirty
// regions are left for the caller to walk.
static bool AddRightEdges(PolygonTessellator* tess, SweepRegion* regUp, TessHalfEdge* eFirst, TessHalfEdge* eLast, TessHalfEdge* eTopLeft, bool cleanUp)
{
    TessHalfEdge* e = eFirst;
    do
    {
        // The dictionary orders the new edges by slope, which may differ from their ring order;
        // the loop below brings the ring into line.
        TESS_CHECK(AddRegionBelow(tess, regUp, e->twin) != nullptr);
        e = e->onext;
    }
    while (e != eLast);

    if (eTopLeft == nullptr)
        eTopLeft = RegionBelow(regUp)->eUp->Rprev();
    SweepRegion* regPrev = regUp;
    TessHalfEdge* ePrev = eTopLeft;
    bool firstTime = true;
    for (;;)
    {
        SweepRegion* reg = RegionBelow(regPrev);
        e = reg->eUp->twin;
        // e starts at the left end of the region's edge, so another origin means that the edge
        // does not leave from this event.
        if (e->origin != ePrev->origin)
            break;
        if (e->onext != ePrev)
        {
            TESS_CHECK(MeshSplice(tess->mesh, e->Oprev(), e));
            TESS_CHECK(MeshSplice(tess->mesh, ePrev->Oprev(), e));
        }
        // e points right, opposite to eUp, hence the minus sign: with 0 above and e->winding = -1
        // the region gets 1.
        reg->windingNumber = regPrev->windingNumber - e->winding;
        reg->inside = IsWindingInside(tess, reg->windingNumber);
        regPrev->dirty = true;
        // On the first pass regPrev is regUp, whose edge is not one of the new ones, so there is
        // no pair to compare.
        if (!firstTime)
        {
            int c = CheckForRightSplice(tess, regPrev);
            TESS_CHECK(c != kCheckFailed);
            if (c == kCheckYes)
            {
                // The two edges now share both ends, so the upper one is folded into the lower and
                // its region is removed.
                AddWinding(e, ePrev);
                DeleteRegion(tess, regPrev);
                TESS_CHECK(MeshDelete(tess->mesh, ePrev));
            }
        }
        firstTime = false;
        regPrev = reg;
        ePrev = e;
    }
    regPrev->dirty = true;
    if (cleanUp)
        TESS_CHECK(WalkDirtyRegions(tess, regPrev));
    return true;
}

// Looks for a crossing to the right of the event, splits both edges there and queues the new
// vertex. That case returns kCheckNo, as the walk can go on. kCheckYes means that the event itself
// was worked in through nested calls, after which the caller's region pointers may be stale and it
// has to stop.
static int CheckForIntersect(PolygonTessellator* tess, SweepRegion* regUp)
{
    SweepRegion* regLo = RegionBelow(regUp);
    TessHalfEdge* eUp = regUp->eUp;
    TessHalfEdge* eLo = regLo->eUp;
    TessVertex* orgUp = eUp->origin;
    TessVertex* orgLo = eLo->origin;
    TessVertex* dstUp = eUp->Dst();
    TessVertex* dstLo = eLo->Dst();
    TessVertex* ev = tess->event;
    TessVertex isect;

    if (orgUp == orgLo)
        return kCheckNo;
    float tMinUp = orgUp->t < dstUp->t ? orgUp->t : dstUp->t;
    float tMaxLo = orgLo->t > dstLo->t ? orgLo->t : dstLo->t;
    if (tMinUp > tMaxLo)
        return kCheckNo;
    // The left ends are taken to be in order, so testing the nearer right end is enough: on its
    // proper side, the edges do not cross before it.
    if (VertLeq(orgUp, orgLo))
    {
        if (EdgeSign(dstLo, orgUp, orgLo) > 0)
            return kCheckNo;
    }
    else
    {
        if (EdgeSign(dstUp, orgLo, orgUp) < 0)
            return kCheckNo;
    }

    EdgeIntersect(dstUp, orgUp, dstLo, orgLo, &isect);
    // Rounding can put the result at or before the event, where the sweep has already been, so it
    // is moved onto the event.
    if (VertLeq(&isect, ev))
    {
        isect.s = ev->s;
        isect.t = ev->t;
    }
    // Nor may it lie beyond the nearer right end. It is moved back to that end and then handled as
    // a splice.
    TessVertex* orgMin = VertLeq(orgUp, orgLo) ? orgUp : orgLo;
    if (VertLeq(orgMin, &isect))
    {
        isect.s = orgMin->s;
        isect.t = orgMin->t;
    }
    if (VertEq(&isect, orgUp) || VertEq(&isect, orgLo))
    {
        int c = CheckForRightSplice(tess, regUp);
        return c == kCheckFailed ? kCheckFailed : kCheckNo;
    }

    // Bending an edge through isect can carry it across the event. This holds when the event would
    // end up on or above the bent eUp, or on or below the bent eLo.
    if ((!VertEq(dstUp, ev) && EdgeSign(dstUp, ev, &isect) >= 0) || (!VertEq(dstLo, ev) && EdgeSign(dstLo, ev, &isect) <= 0))
    {
        // The intersection lies very near the event: split or splice at the event instead.
        if (dstLo == ev)
        {
            // eLo ends at the event, so eUp is cut and joined to it there. Since eUp then becomes
            // one of the event's edges, the regions around the event are finished and its
            // right-going edges entered anew.
            if (MeshSplitEdge(tess->mesh, eUp->twin) == nullptr || !MeshSplice(tess->mesh, eLo->twin, eUp))
                return kCheckFailed;
            regUp = TopLeftRegion(tess, regUp);
            if (regUp == nullptr)
                return kCheckFailed;
            eUp = RegionBelow(regUp)->eUp;
            TessHalfEdge* dummy;
            if (!FinishLeftRegions(tess, RegionBelow(regUp), regLo, &dummy))
                return kCheckFailed;
            if (!AddRightEdges(tess, regUp, eUp->Oprev(), eUp, eUp, true))
                return kCheckFailed;
            return kCheckYes;
        }
        if (dstUp == ev)
        {
            // The mirrored case: eUp ends at the event, and eLo is cut and joined to it.
            if (MeshSplitEdge(tess->mesh, eLo->twin) == nullptr || !MeshSplice(tess->mesh, eUp->lnext, eLo->Oprev()))
                return kCheckFailed;
            regLo = regUp;
            regUp = TopRightRegion(regUp);
            TessHalfEdge* e = RegionBelow(regUp)->eUp->Rprev();
            regLo->eUp = eLo->Oprev();
            if (!FinishLeftRegions(tess, regLo, nullptr, &eLo))
                return kCheckFailed;
            if (!AddRightEdges(tess, regUp, eLo->onext, eUp->Rprev(), e, true))
                return kCheckFailed;
            return kCheckYes;
        }
        // Reached when neither left end is the event, as can happen in the call from
        // ConnectRightVertex. The split vertex gets the event's position but is not queued;
        // ConnectRightVertex then finds it with VertEq and splices it to the event.
        if (EdgeSign(dstUp, ev, &isect) >= 0)
        {
            RegionAbove(regUp)->dirty = regUp->dirty = true;
            if (MeshSplitEdge(tess->mesh, eUp->twin) == nullptr)
                return kCheckFailed;
            eUp->origin->s = ev->s;
            eUp->origin->t = ev->t;
        }
        if (EdgeSign(dstLo, ev, &isect) <= 0)
        {
            regUp->dirty = regLo->dirty = true;
            if (MeshSplitEdge(tess->mesh, eLo->twin) == nullptr)
                return kCheckFailed;
            eLo->origin->s = ev->s;
            eLo->origin->t = ev->t;
        }
        return kCheckNo;
    }

    // A proper crossing: split both edges at a new vertex and queue it.
    if (MeshSplitEdge(tess->mesh, eUp->twin) == nullptr || MeshSplitEdge(tess->mesh, eLo->twin) == nullptr)
        return kCheckFailed;
    if (!MeshSplice(tess->mesh, eLo->Oprev(), eUp))
        return kCheckFailed;
    // The position must be set before queuing, because the heap orders by s and t.
    eUp->origin->s = isect.s;
    eUp->origin->t = isect.t;
    if (!QueueInsertHeap(tess->queue, eUp->origin))
        return kCheckFailed;
    // Uses the end points saved before the splits, since eUp and eLo now start at the new vertex.
    GetIntersectData(eUp->origin, orgUp, dstUp, orgLo, dstLo);
    RegionAbove(regUp)->dirty = regUp->dirty = regLo->dirty = true;
    return kCheckNo;
}

// Goes down to the lowest dirty region in reach and works upwards from there; a repair may mark
// more regions, which sends the walk down again. It also ends when CheckForIntersect reports
// kCheckYes, because the nested AddRightEdges has then done its own walk.
static bool WalkDirtyRegions(PolygonTessellator* tess, SweepRegion* regUp)
{
    SweepRegion* regLo = RegionBelow(regUp);
    for (;;)
    {
        while (regLo->dirty)
        {
            regUp = regLo;
            regLo = RegionBelow(regLo);
        }
        if (!regUp->dirty)
        {
            regLo = regUp;
            regUp = RegionAbove(regUp);
            if (regUp == nullptr || !regUp->dirty)
                return true;
        }
        // Cleared before the checks, so that a check that changes this pair can mark it again.
        regUp->dirty = false;
        TessHalfEdge* eUp = regUp->eUp;
        TessHalfEdge* eLo = regLo->eUp;
        if (eUp->Dst() != eLo->Dst())
        {
            int c = CheckForLeftSplice(tess, regUp);
            TESS_CHECK(c != kCheckFailed);
            if (c == kCheckYes)
            {
                // A temporary edge gives its left vertex a way to the right. The splice has just
                // provided another one, so the temporary edge and its region can go.
                if (regLo->fixUpperEdge)
                {
                    DeleteRegion(tess, regLo);
                    TESS_CHECK(MeshDelete(tess->mesh, eLo));
                    regLo = RegionBelow(regUp);
                    eLo = regLo->eUp;
                }
                else if (regUp->fixUpperEdge)
                {
                    DeleteRegion(tess, regUp);
                    TESS_CHECK(MeshDelete(tess->mesh, eUp));
                    regUp = RegionAbove(regLo);
                    eUp = regUp->eUp;
                }
            }
        }
        if (eUp->origin != eLo->origin)
        {
            // A crossing is looked for when one of the two edges leaves from the event and neither
            // is temporary. Other pairs are checked for misplaced right ends.
            if (eUp->Dst() != eLo->Dst() && !regUp->fixUpperEdge && !regLo->fixUpperEdge
                && (eUp->Dst() == tess->event || eLo->Dst() == tess->event))
            {
                int c = CheckForIntersect(tess, regUp);
                TESS_CHECK(c != kCheckFailed);
                if (c == kCheckYes)
                    return true;
            }
            else
            {
                TESS_CHECK(CheckForRightSplice(tess, regUp) != kCheckFailed);
            }
        }
        // With both ends shared the edges enclose nothing, so eUp is folded into eLo and its
        // region dropped.
        if (eUp->origin == eLo->origin && eUp->Dst() == eLo->Dst())
        {
            AddWinding(eLo, eUp);
            DeleteRegion(tess, regUp);
            TESS_CHECK(MeshDelete(tess->mesh, eUp));
            regUp = RegionAbove(regLo);
        }
    }
}

// Handles an event with edges on the left and none on the right. To keep the faces monotone it is
// joined to one of the right ends above or below it, by an edge marked as temporary. If it
// coincides with one of those ends, the vertices are merged and the edges already there are used
// instead.
static bool ConnectRightVertex(PolygonTessellator* tess, SweepRegion* regUp, TessHalfEdge* eBottomLeft)
{
    TessHalfEdge* eTopLeft = eBottomLeft->onext;
    SweepRegion* regLo = RegionBelow(regUp);
    TessHalfEdge* eUp = regUp->eUp;
    TessHalfEdge* eLo = regLo->eUp;
    bool degenerate = false;

    if (eUp->Dst() != eLo->Dst())
        TESS_CHECK(CheckForIntersect(tess, regUp) != kCheckFailed);

    if (VertEq(eUp->origin, tess->event))
    {
        TESS_CHECK(MeshSplice(tess->mesh, eTopLeft->Oprev(), eUp));
        regUp = TopLeftRegion(tess, regUp);
        TESS_CHECK(regUp != nullptr);
        eTopLeft = RegionBelow(regUp)->eUp;
        TessHalfEdge* dummy;
        TESS_CHECK(FinishLeftRegions(tess, RegionBelow(regUp), regLo, &dummy));
        degenerate = true;
    }
    if (VertEq(eLo->origin, tess->event))
    {
        TESS_CHECK(MeshSplice(tess->mesh, eBottomLeft, eLo->Oprev()));
        TESS_CHECK(FinishLeftRegions(tess, regLo, nullptr, &eBottomLeft));
        degenerate = true;
    }
    if (degenerate)
        return AddRightEdges(tess, regUp, eBottomLeft->onext, eTopLeft, eTopLeft, true);

    // Takes the right end that comes first in sweep order, so the new edge does not run past the
    // other one.
    TessHalfEdge* eNew = VertLeq(eLo->origin, eUp->origin) ? eLo->Oprev() : eUp;
    eNew = MeshConnect(tess->mesh, eBottomLeft->Lprev(), eNew);
    TESS_CHECK(eNew != nullptr);
    // cleanUp is false because cleaning could remove the new edge before it is marked. The walk
    // follows once fixUpperEdge is set.
    TESS_CHECK(AddRightEdges(tess, regUp, eNew, eNew->onext, eNew->onext, false));
    eNew->twin->region->fixUpperEdge = true;
    return WalkDirtyRegions(tess, regUp);
}

static bool SweepEvent(PolygonTessellator* tess, TessVertex* vEvent);

// Handles an event exactly on the region's upper edge. It may coincide with the right end, lie
// between the ends or coincide with the left end, and the cases are tested in that order.
static bool ConnectLeftDegenerate(PolygonTessellator* tess, SweepRegion* regUp, TessVertex* vEvent)
{
    TessHalfEdge* e = regUp->eUp;
    if (VertEq(e->origin, vEvent))
        return MeshSplice(tess->mesh, e, vEvent->anEdge);
    if (!VertEq(e->Dst(), vEvent))
    {
        TESS_CHECK(MeshSplitEdge(tess->mesh, e->twin) != nullptr);
        // A temporary edge is needed just as far as the event, so the part to the right of the
        // split is deleted.
        if (regUp->fixUpperEdge)
        {
            TESS_CHECK(MeshDelete(tess->mesh, e->onext));
            regUp->fixUpperEdge = false;
        }
        // The event then has an edge with a region, so the second SweepEvent call takes the path
        // for vertices with edges on the left.
        TESS_CHECK(MeshSplice(tess->mesh, vEvent->anEdge, e));
        return SweepEvent(tess, vEvent);
    }
    // The event coincides with a vertex already swept, so its edges are added among the
    // right-going edges of that vertex.
    regUp = TopRightRegion(regUp);
    SweepRegion* reg = RegionBelow(regUp);
    TessHalfEdge* eTopRight = reg->eUp->twin;
    TessHalfEdge* eTopLeft = eTopRight->onext;
    TessHalfEdge* eLast = eTopLeft;
    if (reg->fixUpperEdge)
    {
        DeleteRegion(tess, reg);
        TESS_CHECK(MeshDelete(tess->mesh, eTopRight));
        eTopRight = eTopLeft->Oprev();
    }
    TESS_CHECK(MeshSplice(tess->mesh, vEvent->anEdge, eTopRight));
    if (!EdgeGoesLeft(eTopLeft))
        eTopLeft = nullptr;
    return AddRightEdges(tess, regUp, eTopRight->onext, eLast, eTopLeft, true);
}

// Handles an event with no edge on the left. In an inside region it must be connected to a vertex
// on the left, which splits the region so that both parts stay monotone. In an outside region its
// edges are just added, unless a temporary edge is waiting to be replaced.
static bool ConnectLeftVertex(PolygonTessellator* tess, TessVertex* vEvent)
{
    SweepRegion tmp;
    // A search key standing for the event: EdgeLeq reads eUp and event, and the twin ends at the
    // event. The search thus finds the lowest edge that the event is on or below.
    tmp.eUp = vEvent->anEdge->twin;
    SweepRegion* regUp = DictSearch(tess->dict, &tmp)->key;
    if (regUp == nullptr)
        return true;
    SweepRegion* regLo = RegionBelow(regUp);
    if (regLo == nullptr)
        return true;
    TessHalfEdge* eUp = regUp->eUp;
    TessHalfEdge* eLo = regLo->eUp;

    if (EdgeSign(eUp->Dst(), vEvent, eUp->origin) == 0)
        return ConnectLeftDegenerate(tess, regUp, vEvent);

    // Chooses the edge whose left end is further right, so the connection goes to the later of the
    // two vertices.
    SweepRegion* reg = VertLeq(eLo->Dst(), eUp->Dst()) ? regUp : regLo;
    if (regUp->inside || reg->fixUpperEdge)
    {
        TessHalfEdge* eNew;
        if (reg == regUp)
            eNew = MeshConnect(tess->mesh, vEvent->anEdge->twin, eUp->lnext);
        else
        {
            TessHalfEdge* temp = MeshConnect(tess->mesh, eLo->Dnext(), vEvent->anEdge);
            eNew = temp ? temp->twin : nullptr;
        }
        TESS_CHECK(eNew != nullptr);
        if (reg->fixUpperEdge)
            TESS_CHECK(FixUpperEdge(tess, reg, eNew));
        else
        {
            SweepRegion* added = AddRegionBelow(tess, regUp, eNew);
            TESS_CHECK(added != nullptr);
            ComputeWinding(tess, added);
        }
        return SweepEvent(tess, vEvent);
    }
    return AddRightEdges(tess, regUp, vEvent->anEdge, vEvent->anEdge, nullptr, true);
}

// First finishes the regions whose edges end at the vertex, then enters the edges that leave to
// the right. The ConnectLeft functions call it a second time for the same vertex after giving it
// an edge on the left.
static bool SweepEvent(PolygonTessellator* tess, TessVertex* vEvent)
{
    tess->event = vEvent;
    TessHalfEdge* e = vEvent->anEdge;
    // An edge with a region is in the dictionary and ends here from the left. A full turn without
    // finding one means that the event has no left edges.
    while (e->region == nullptr)
    {
        e = e->onext;
        if (e == vEvent->anEdge)
            return ConnectLeftVertex(tess, vEvent);
    }
    SweepRegion* regUp = TopLeftRegion(tess, e->region);
    TESS_CHECK(regUp != nullptr);
    SweepRegion* reg = RegionBelow(regUp);
    TessHalfEdge* eTopLeft = reg->eUp;
    TessHalfEdge* eBottomLeft;
    TESS_CHECK(FinishLeftRegions(tess, reg, nullptr, &eBottomLeft));
    // The ring leads straight from the lowest left edge to the topmost one, so nothing leaves to
    // the right.
    if (eBottomLeft->onext == eTopLeft)
        return ConnectRightVertex(tess, regUp, eBottomLeft);
    return AddRightEdges(tess, regUp, eBottomLeft->onext, eTopLeft, eTopLeft, true);
}

// Makes a horizontal edge of winding 0 and enters it as the upper edge of an outside region. One
// is placed at the bottom and one at the top of the dictionary.
static bool AddSentinel(PolygonTessellator* tess, float smin, float smax, float t)
{
    SweepRegion* reg = (SweepRegion*)PoolAllocate(tess->regionPool);
    if (reg == nullptr)
        return false;
    TessHalfEdge* e = MeshMakeEdge(tess->mesh);
    if (e == nullptr)
    {
        PoolFree(tess->regionPool, reg);
        return false;
    }
    e->origin->s = smax;
    e->origin->t = t;
    e->Dst()->s = smin;
    e->Dst()->t = t;
    // DictInsertBefore compares edges at tess->event, so it needs a value before the sweep has
    // reached its first vertex.
    tess->event = e->Dst();
    reg->eUp = e;
    reg->windingNumber = 0;
    reg->inside = false;
    reg->fixUpperEdge = false;
    reg->sentinel = true;
    reg->dirty = false;
    reg->nodeUp = DictInsertBefore(tess->dict, &tess->dict->head, reg);
    if (reg->nodeUp == nullptr)
    {
        PoolFree(tess->regionPool, reg);
        return false;
    }
    e->region = reg;
    return true;
}

static bool InitEdgeDict(PolygonTessellator* tess)
{
    TessAllocator* a = &tess->alloc;
    EdgeDictionary* dict = (EdgeDictionary*)a->allocate(a->userData, sizeof(EdgeDictionary));
    if (dict == nullptr)
        return false;
    dict->head.key = nullptr;
    dict->head.next = dict->head.prev = &dict->head;
    dict->tess = tess;
    dict->nodePool = CreateItemPool(a, "Dict", sizeof(DictNode), a->dictionaryBlockSize);
    if (dict->nodePool == nullptr)
    {
        a->release(a->userData, dict);
        return false;
    }
    tess->dict = dict;
    float w = tess->bmax[0] - tess->bmin[0];
    float h = tess->bmax[1] - tess->bmin[1];
    // Written as a negation so that a NaN extent takes the fallback as well as a zero one.
    if (!(w > 0)) w = 0.01f;
    if (!(h > 0)) h = 0.01f;
    // The margin equals the polygon's own extent: for s from 0 to 10 the sentinels run from -10 to
    // 20.
    float smin = tess->bmin[0] - w, smax = tess->bmax[0] + w;
    float tmin = tess->bmin[1] - h, tmax = tess->bmax[1] + h;
    TESS_CHECK(AddSentinel(tess, smin, smax, tmin));
    TESS_CHECK(AddSentinel(tess, smin, smax, tmax));
    return true;
}

// Has to run while the mesh and the region pool still exist, because it clears the region link in
// mesh edges and hands the regions back. Without a dictionary it does nothing.
static void DoneEdgeDict(PolygonTessellator* tess)
{
    EdgeDictionary* dict = tess->dict;
    if (dict == nullptr)
        return;
    // Regions go back to their pool; the pool itself lives as long as the tessellator.
    for (DictNode* n = dict->head.next; n != &dict->head; n = n->next)
    {
        n->key->eUp->region = nullptr;
        PoolFree(tess->regionPool, n->key);
    }
    DestroyItemPool(dict->nodePool);
    tess->alloc.release(tess->alloc.userData, dict);
    tess->dict = nullptr;
}

// Runs before the sweep, and contours of one or two points vanish here. eNext is fetched early and
// moved on when it belongs to the pair about to be deleted, since a freed edge loses its link.
static bool RemoveDegenerateEdges(PolygonTessellator* tess)
{
    TessMesh* mesh = tess->mesh;
    TessHalfEdge* eHead = &mesh->eHead.e;
    TessHalfEdge* eNext;
    for (TessHalfEdge* e = eHead->next; e != eHead; e = eNext)
    {
        eNext = e->next;
        TessHalfEdge* eLnext = e->lnext;
        if (VertEq(e->origin, e->Dst()) && e->lnext->lnext != e)
        {
            // a zero-length edge: merge its ends
            TESS_CHECK(MeshSplice(mesh, eLnext, e));
            TESS_CHECK(MeshDelete(mesh, e));
            e = eLnext;
            eLnext = e->lnext;
        }
        if (eLnext->lnext == e)
        {
            // a contour of one or two edges
            if (eLnext != e)
            {
                if (eLnext == eNext || eLnext == eNext->twin)
                    eNext = eNext->next;
                TESS_CHECK(MeshDelete(mesh, eLnext));
            }
            if (e == eNext || e == eNext->twin)
                eNext = eNext->next;
            TESS_CHECK(MeshDelete(mesh, e));
        }
    }
    return true;
}

// Folds a face of two edges into a single edge that carries both windings. The successor is saved
// first because deleting e can free f.
static bool RemoveDegenerateFaces(PolygonTessellator* tess)
{
    TessMesh* mesh = tess->mesh;
    TessFace* fNext;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = fNext)
    {
        fNext = f->next;
        TessHalfEdge* e = f->anEdge;
        if (e->lnext->lnext == e)
        {
            AddWinding(e->onext, e);
            TESS_CHECK(MeshDelete(mesh, e));
        }
    }
    return true;
}

// Runs the sweep from queue to marked faces. On failure the queue and dictionary stay in tess, and
// Tessellate releases them.
static bool ComputeInterior(PolygonTessellator* tess)
{
    TESS_CHECK(RemoveDegenerateEdges(tess));

    int32_t vertexTotal = 0;
    TessMesh* mesh = tess->mesh;
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
        ++vertexTotal;
    // Heap room for vertices made at crossings, at least 8. Beyond that the heap has to grow
    // through reallocate.
    int32_t extra = tess->alloc.extraVertices > 8 ? tess->alloc.extraVertices : 8;
    tess->queue = CreateVertexQueue(&tess->alloc, vertexTotal, extra);
    TESS_CHECK(tess->queue != nullptr);
    VertexQueue* q = tess->queue;
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
    {
        v->queueHandle = q->arraySize;
        q->keys[q->arraySize++] = v;
    }
    // The array part is complete here; vertices made during the sweep go into the heap.
    TESS_CHECK(QueueInit(q));
    TESS_CHECK(InitEdgeDict(tess));

    TessVertex* v;
    while ((v = QueueExtractMin(q)) != nullptr)
    {
        // Vertices at the same position are merged into v before it is processed, so their edges
        // are handled as one event.
        for (;;)
        {
            TessVertex* vNext = QueueMinimum(q);
            if (vNext == nullptr || !VertEq(vNext, v))
                break;
            vNext = QueueExtractMin(q);
            TESS_CHECK(MeshSplice(mesh, v->anEdge, vNext->anEdge));
        }
        TESS_CHECK(SweepEvent(tess, v));
    }
    DoneEdgeDict(tess);
    DestroyVertexQueue(tess->queue);
    tess->queue = nullptr;
    return RemoveDegenerateFaces(tess);
}

// ---------------------------------------------------------------------------------------------
// Projection

static void ComputeNormal(PolygonTessellator* tess, float norm[3])
{
    // Takes the extreme points along the axis of largest extent, then looks for the third point
    // whose cross product with them is longest, which keeps a nearly flat triangle from deciding.
    // The sign of the result is arbitrary and is settled by CheckOrientation.
    TessMesh* mesh = tess->mesh;
    TessVertex* vHead = &mesh->vHead;
    float minVal[3], maxVal[3];
    TessVertex* minVert[3];
    TessVertex* maxVert[3];
    // In a mesh without vertices this is vHead itself, whose zeroed coords lead to the early
    // return below.
    TessVertex* v = vHead->next;
    for (int i = 0; i < 3; ++i)
    {
        minVal[i] = maxVal[i] = v->coords[i];
        minVert[i] = maxVert[i] = v;
    }
    for (v = vHead->next; v != vHead; v = v->next)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (v->coords[i] < minVal[i]) { minVal[i] = v->coords[i]; minVert[i] = v; }
            if (v->coords[i] > maxVal[i]) { maxVal[i] = v->coords[i]; maxVert[i] = v; }
        }
    }
    int i = 0;
    if (maxVal[1] - minVal[1] > maxVal[0] - minVal[0]) i = 1;
    if (maxVal[2] - minVal[2] > maxVal[i] - minVal[i]) i = 2;
    if (minVal[i] >= maxVal[i])
    {
        norm[0] = 0; norm[1] = 0; norm[2] = 1;
        return;
    }
    TessVertex* v1 = minVert[i];
    TessVertex* v2 = maxVert[i];
    float d1[3] = {v1->coords[0] - v2->coords[0], v1->coords[1] - v2->coords[1], v1->coords[2] - v2->coords[2]};
    float maxLen2 = 0;
    for (v = vHead->next; v != vHead; v = v->next)
    {
        float d2[3] = {v->coords[0] - v2->coords[0], v->coords[1] - v2->coords[1], v->coords[2] - v2->coords[2]};
        float tn[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
        float len2 = tn[0] * tn[0] + tn[1] * tn[1] + tn[2] * tn[2];
        if (len2 > maxLen2)
        {
            maxLen2 = len2;
            norm[0] = tn[0]; norm[1] = tn[1]; norm[2] = tn[2];
        }
    }
    if (maxLen2 <= 0)
    {
        // collinear: any normal perpendicular to the line
        norm[0] = norm[1] = norm[2] = 0;
        // Picks the axis along which the line extends least.
        int axis = 0;
        if (std::fabs(d1[1]) < std::fabs(d1[axis])) axis = 1;
        if (std::fabs(d1[2]) < std::fabs(d1[axis])) axis = 2;
        norm[axis] = 1;
    }
}

// Index of the component of largest magnitude; the lower index wins a tie, so (1, -1, 0) gives 0.
static int LongAxis(const float v[3])
{
    int i = 0;
    if (std::fabs(v[1]) > std::fabs(v[0])) i = 1;
    if (std::fabs(v[2]) > std::fabs(v[i])) i = 2;
    return i;
}

// A computed normal may point either way. The loop sums twice the signed area, and a negative
// total mirrors t and tUnit together, so that the contours count as counter-clockwise overall.
static void CheckOrientation(PolygonTessellator* tess)
{
    TessMesh* mesh = tess->mesh;
    float area = 0;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
    {
        TessHalfEdge* e = f->anEdge;
        // A loop has a face on either side. The one whose edges have winding -1 is skipped, as it
        // would cancel the area of the other.
        if (e->winding <= 0)
            continue;
        do
        {
            area += (e->origin->s - e->Dst()->s) * (e->origin->t + e->Dst()->t);
            e = e->lnext;
        }
        while (e != f->anEdge);
    }
    if (area < 0)
    {
        for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
            v->t = -v->t;
        tess->tUnit[0] = -tess->tUnit[0];
        tess->tUnit[1] = -tess->tUnit[1];
        tess->tUnit[2] = -tess->tUnit[2];
    }
}

// Drops the dominant axis of the normal instead of rotating into the plane, so s and t are plain
// coordinates apart from sign. Normal (0, 0, 1) gives i = 2, sUnit = (1, 0, 0) and tUnit = (0, 1,
// 0), so s = x and t = y; with (0, 0, -1) t is -y.
static void ProjectPolygon(PolygonTessellator* tess)
{
    TessMesh* mesh = tess->mesh;
    float norm[3] = {tess->normal[0], tess->normal[1], tess->normal[2]};
    bool computedNormal = false;
    if (norm[0] == 0 && norm[1] == 0 && norm[2] == 0)
    {
        ComputeNormal(tess, norm);
        computedNormal = true;
    }
    int i = LongAxis(norm);
    for (int k = 0; k < 3; ++k)
        tess->sUnit[k] = tess->tUnit[k] = 0;
    tess->sUnit[(i + 1) % 3] = 1;
    tess->tUnit[(i + 2) % 3] = norm[i] > 0 ? 1.0f : -1.0f;
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
    {
        v->s = v->coords[0] * tess->sUnit[0] + v->coords[1] * tess->sUnit[1] + v->coords[2] * tess->sUnit[2];
        v->t = v->coords[0] * tess->tUnit[0] + v->coords[1] * tess->tUnit[1] + v->coords[2] * tess->tUnit[2];
    }
    // A normal given by the caller settles the orientation, so it is left alone.
    if (computedNormal)
        CheckOrientation(tess);
    // The bounds are taken after the possible flip of t, because InitEdgeDict places the sentinels
    // by them.
    bool first = true;
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
    {
        if (first)
        {
            tess->bmin[0] = tess->bmax[0] = v->s;
            tess->bmin[1] = tess->bmax[1] = v->t;
            first = false;
        }
        if (v->s < tess->bmin[0]) tess->bmin[0] = v->s;
        if (v->s > tess->bmax[0]) tess->bmax[0] = v->s;
        if (v->t < tess->bmin[1]) tess->bmin[1] = v->t;
        if (v->t > tess->bmax[1]) tess->bmax[1] = v->t;
    }
}

// ---------------------------------------------------------------------------------------------
// Interior, merging, output

static bool TessellateMonoRegion(TessMesh* mesh, TessFace* face)
{
    // Needs a monotone loop as the sweep leaves it, with one upper and one lower chain. up and lo
    // start at the rightmost vertex and move left along their chains, cutting off triangles as
    // soon as a corner allows it.
    TessHalfEdge* up = face->anEdge;
    // Find the rightmost vertex's lower edge; bounded walks so a malformed face cannot spin.
    int guard = 0;
    for (; VertLeq(up->Dst(), up->origin) && guard < (1 << 28); up = up->Lprev(), ++guard) {}
    for (; VertLeq(up->origin, up->Dst()) && guard < (1 << 28); up = up->lnext, ++guard) {}
    // up now leaves the rightmost vertex and lo arrives there.
    TessHalfEdge* lo = up->Lprev();
    while (up->lnext != lo)
    {
        // Works on the chain whose next vertex is further right, so that a triangle does not reach
        // past a vertex still to be visited.
        if (VertLeq(up->Dst(), lo->origin))
        {
            // EdgeGoesLeft accepts the triangle without the sign test, which keeps the loop moving
            // when rounding makes a corner look wrongly turned.
            while (lo->lnext != up && (EdgeGoesLeft(lo->lnext) || EdgeSign(lo->origin, lo->Dst(), lo->lnext->Dst()) <= 0))
            {
                TessHalfEdge* temp = MeshConnect(mesh, lo->lnext, lo);
                TESS_CHECK(temp != nullptr);
                // The triangle lies to the left of the new edge, and the twin bounds what remains
                // of the face.
                lo = temp->twin;
            }
            lo = lo->Lprev();
        }
        else
        {
            while (lo->lnext != up && (EdgeGoesRight(up->Lprev()) || EdgeSign(up->Dst(), up->origin, up->Lprev()->origin) >= 0))
            {
                TessHalfEdge* temp = MeshConnect(mesh, up, up->Lprev());
                TESS_CHECK(temp != nullptr);
                up = temp->twin;
            }
            up = up->lnext;
        }
    }
    // The chains have met; the rest is cut as a fan from lo's origin until three edges remain.
    while (lo->lnext->lnext != up)
    {
        TessHalfEdge* temp = MeshConnect(mesh, lo->lnext, lo);
        TESS_CHECK(temp != nullptr);
        lo = temp->twin;
    }
    return true;
}

// MakeFace links new triangles before f, so the forward walk visits the original faces without
// meeting them.
static bool TessellateInterior(TessMesh* mesh)
{
    TessFace* fNext;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = fNext)
    {
        fNext = f->next;
        if (f->inside)
            TESS_CHECK(TessellateMonoRegion(mesh, f));
    }
    return true;
}

// Leaves the outline: an edge with the same inside flag on both sides is deleted. The listed half
// of a remaining edge gets value if inside is on its left and -value if it is on its right.
static bool SetWindingNumber(TessMesh* mesh, int value)
{
    TessHalfEdge* eHead = &mesh->eHead.e;
    TessHalfEdge* eNext;
    for (TessHalfEdge* e = eHead->next; e != eHead; e = eNext)
    {
        eNext = e->next;
        if (e->Rface()->inside != e->leftFace->inside)
            e->winding = e->leftFace->inside ? value : -value;
        else
            TESS_CHECK(MeshDelete(mesh, e));
    }
    return true;
}

static int CountFaceVerts(const TessFace* f)
{
    const TessHalfEdge* e = f->anEdge;
    int n = 0;
    do
    {
        ++n;
        e = e->lnext;
    }
    while (e != f->anEdge);
    return n;
}

// One greedy pass over the edges between two inside faces. Deleting an edge changes just the
// corners at its two ends, so convex faces stay convex if both of those pass.
static bool MergeConvexFaces(TessMesh* mesh, int maxVertsPerFace)
{
    TessHalfEdge* eHead = &mesh->eHead.e;
    TessHalfEdge* eNext;
    for (TessHalfEdge* e = eHead->next; e != eHead; e = eNext)
    {
        eNext = e->next;
        TessHalfEdge* eSym = e->twin;
        if (!e->leftFace->inside || !eSym->leftFace->inside || e->leftFace == eSym->leftFace)
            continue;
        int leftNv = CountFaceVerts(e->leftFace);
        int rightNv = CountFaceVerts(eSym->leftFace);
        // The two vertices of the shared edge are counted in both faces: two triangles make 3 + 3
        // - 2 = 4.
        if (leftNv + rightNv - 2 > maxVertsPerFace)
            continue;
        const TessVertex* va = e->Lprev()->origin;
        const TessVertex* vb = e->origin;
        const TessVertex* vc = eSym->lnext->Dst();
        const TessVertex* vd = eSym->Lprev()->origin;
        const TessVertex* ve = eSym->origin;
        const TessVertex* vf = e->lnext->Dst();
        // The first test is the new corner at vb, from va to vc, and the second the one at ve,
        // from vd to vf.
        if (VertCCW(va, vb, vc) && VertCCW(vd, ve, vf))
        {
            if (e == eNext || e == eNext->twin)
                eNext = eNext->next;
            TESS_CHECK(MeshDelete(mesh, e));
        }
    }
    return true;
}

// Arrays handed out by an earlier run become invalid here, which includes the start of the next
// Tessellate. Pointers and counts are reset together.
static void FreeResults(PolygonTessellator* tess)
{
    TessAllocator* a = &tess->alloc;
    if (tess->vertices) a->release(a->userData, tess->vertices);
    if (tess->vertexIndices) a->release(a->userData, tess->vertexIndices);
    if (tess->elements) a->release(a->userData, tess->elements);
    tess->vertices = nullptr;
    tess->vertexIndices = nullptr;
    tess->elements = nullptr;
    tess->vertexCount = 0;
    tess->elementCount = 0;
}

// The spare element keeps the request above zero bytes when nothing is inside, so null can be read
// as failure. If one request fails, the others are released and outOfMemory is set for Tessellate
// to see.
static bool AllocateResults(PolygonTessellator* tess, int vertexTotal, int vertexSize, int elementInts)
{
    TessAllocator* a = &tess->alloc;
    tess->vertices = (float*)a->allocate(a->userData, (uint32_t)(sizeof(float) * (vertexTotal * vertexSize + 1)));
    tess->vertexIndices = (int32_t*)a->allocate(a->userData, (uint32_t)(sizeof(int32_t) * (vertexTotal + 1)));
    tess->elements = (int32_t*)a->allocate(a->userData, (uint32_t)(sizeof(int32_t) * (elementInts + 1)));
    if (tess->vertices == nullptr || tess->vertexIndices == nullptr || tess->elements == nullptr)
    {
        tess->outOfMemory = true;
        FreeResults(tess);
        return false;
    }
    return true;
}

// A first pass numbers vertices and faces and a second one writes them, since neighbours may refer
// to faces that come later. Shared vertices are stored once, and vertices that touch no inside
// face are left out.
static void OutputPolygons(PolygonTessellator* tess, int vertexSize, int polySize, bool withNeighbours)
{
    TessMesh* mesh = tess->mesh;
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
        v->outputNumber = -1;
    int vertexTotal = 0, faceTotal = 0;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
    {
        f->outputNumber = -1;
        if (!f->inside)
            continue;
        TessHalfEdge* e = f->anEdge;
        do
        {
            if (e->origin->outputNumber == -1)
                e->origin->outputNumber = vertexTotal++;
            e = e->lnext;
        }
        while (e != f->anEdge);
        f->outputNumber = faceTotal++;
    }
    // With neighbours a polygon takes polySize vertex indices followed by polySize neighbour
    // indices. For polySize 4 a triangle is stored as v0 v1 v2 -1 n0 n1 n2 -1.
    int stride = withNeighbours ? polySize * 2 : polySize;
    if (!AllocateResults(tess, vertexTotal, vertexSize, faceTotal * stride))
        return;
    tess->vertexCount = vertexTotal;
    tess->elementCount = faceTotal;
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
    {
        if (v->outputNumber < 0)
            continue;
        float* out = tess->vertices + (size_t)v->outputNumber * vertexSize;
        for (int k = 0; k < vertexSize; ++k)
            out[k] = v->coords[k];
        tess->vertexIndices[v->outputNumber] = v->inputIndex;
    }
    int32_t* elements = tess->elements;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
    {
        if (!f->inside)
            continue;
        int32_t* poly = elements + (size_t)f->outputNumber * stride;
        for (int k = 0; k < stride; ++k)
            poly[k] = -1;
        TessHalfEdge* e = f->anEdge;
        int n = 0;
        do
        {
            if (n < polySize)
            {
                poly[n] = e->origin->outputNumber;
                if (withNeighbours)
                {
                    // Entry n is the polygon across the edge that starts at vertex n, or -1 where
                    // that edge is on the outline.
                    TessFace* across = e->Rface();
                    poly[polySize + n] = (across != nullptr && across->inside) ? across->outputNumber : -1;
                }
            }
            ++n;
            e = e->lnext;
        }
        while (e != f->anEdge);
    }
}

// Expects the mesh after SetWindingNumber, when the inside faces are the outlines. Vertices are
// written per contour and repeated where contours share them. Elements are pairs of start and
// count: contours of 4 and 3 points give 0, 4, 4, 3.
static void OutputContours(PolygonTessellator* tess, int vertexSize)
{
    TessMesh* mesh = tess->mesh;
    int vertexTotal = 0, contourTotal = 0;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
    {
        if (!f->inside)
            continue;
        vertexTotal += CountFaceVerts(f);
        ++contourTotal;
    }
    if (!AllocateResults(tess, vertexTotal, vertexSize, contourTotal * 2))
        return;
    tess->vertexCount = vertexTotal;
    tess->elementCount = contourTotal;
    int written = 0, contour = 0;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
    {
        if (!f->inside)
            continue;
        int start = written;
        TessHalfEdge* e = f->anEdge;
        do
        {
            float* out = tess->vertices + (size_t)written * vertexSize;
            for (int k = 0; k < vertexSize; ++k)
                out[k] = e->origin->coords[k];
            tess->vertexIndices[written] = e->origin->inputIndex;
            ++written;
            e = e->lnext;
        }
        while (e != f->anEdge);
        tess->elements[contour * 2] = start;
        tess->elements[contour * 2 + 1] = written - start;
        ++contour;
    }
}

// ---------------------------------------------------------------------------------------------
// Public entry points

static void* DefaultAllocate(void*, uint32_t size) { return std::malloc(size); }
static void* DefaultReallocate(void*, void* p, uint32_t size) { return std::realloc(p, size); }
static void DefaultRelease(void*, void* p) { std::free(p); }

// The allocator is copied, so the caller's struct need not outlive this call, but its callbacks
// and userData are used until Destroy. Null is returned without allocate or release, or when
// memory runs out.
PolygonTessellator* PolygonTessellator::Create(const TessAllocator* allocator)
{
    TessAllocator a;
    if (allocator != nullptr)
        a = *allocator;
    else
    {
        a.allocate = DefaultAllocate;
        a.reallocate = DefaultReallocate;
        a.release = DefaultRelease;
    }
    if (a.allocate == nullptr || a.release == nullptr)
        return nullptr;
    // Zero selects the default; other values, negative ones included, are limited by
    // ClampBlockSize when the pools are made.
    if (a.edgeBlockSize == 0) a.edgeBlockSize = 512;
    if (a.vertexBlockSize == 0) a.vertexBlockSize = 512;
    if (a.faceBlockSize == 0) a.faceBlockSize = 256;
    if (a.dictionaryBlockSize == 0) a.dictionaryBlockSize = 512;
    if (a.regionBlockSize == 0) a.regionBlockSize = 256;

    void* memory = a.allocate(a.userData, sizeof(PolygonTessellator));
    if (memory == nullptr)
        return nullptr;
    PolygonTessellator* tess = new (memory) PolygonTessellator();
    tess->alloc = a;
    // Passes the tessellator's own alloc rather than the local copy, because the pool keeps the
    // pointer.
    tess->regionPool = CreateItemPool(&tess->alloc, "Regions", sizeof(SweepRegion), tess->alloc.regionBlockSize);
    if (tess->regionPool == nullptr)
    {
        a.release(a.userData, memory);
        return nullptr;
    }
    return tess;
}

void PolygonTessellator::Destroy(PolygonTessellator* tess)
{
    if (tess == nullptr)
        return;
    // DoneEdgeDict writes to mesh edges and returns regions to their pool, so it has to come
    // before either is destroyed.
    DoneEdgeDict(tess);
    DestroyVertexQueue(tess->queue);
    tess->queue = nullptr;
    DestroyItemPool(tess->regionPool);
    DeleteMesh(tess);
    FreeResults(tess);
    // Copied out because the last release needs the callbacks after the destructor has ended the
    // object's lifetime.
    TessAllocator a = tess->alloc;
    tess->~PolygonTessellator();
    a.release(a.userData, tess);
}

// Points are clamped so that the sweep's products stay finite.
static const float kTessCoordinateLimit = 1e15f;

// Adds one closed loop, joining the last point to the first, so the first need not be repeated. It
// can be called several times before Tessellate.
void PolygonTessellator::AddContour(int coordinateCount, const void* data, int strideBytes, int count)
{
    if (count <= 0 || data == nullptr || outOfMemory)
        return;
    if (mesh == nullptr)
    {
        mesh = CreateMesh(this);
        if (mesh == nullptr)
        {
            outOfMemory = true;
            return;
        }
    }
    if (coordinateCount < 2)
        coordinateCount = 2;
    TessHalfEdge* e = nullptr;
    const unsigned char* src = (const unsigned char*)data;
    for (int i = 0; i < count; ++i, src += strideBytes)
    {
        float c[3];
        // Copied bytewise, so the stride may leave the floats unaligned.
        std::memcpy(c, src, sizeof(float) * 2);
        c[2] = 0;
        if (coordinateCount >= 3)
            std::memcpy(&c[2], src + sizeof(float) * 2, sizeof(float));
        // A non-finite point has no place in the plane: it is dropped.
        if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
            continue;
        for (int k = 0; k < 3; ++k)
            c[k] = c[k] > kTessCoordinateLimit ? kTessCoordinateLimit : (c[k] < -kTessCoordinateLimit ? -kTessCoordinateLimit : c[k]);
        if (e == nullptr)
        {
            // The first point makes an edge whose two ends are spliced together: a loop with one
            // vertex and a face on either side.
            e = MeshMakeEdge(mesh);
            if (e == nullptr || !MeshSplice(mesh, e, e->twin))
            {
                outOfMemory = true;
                return;
            }
        }
        else
        {
            // Splitting e inserts the point between the previous one and the first, and e moves on
            // to the part that starts at it.
            if (MeshSplitEdge(mesh, e) == nullptr)
            {
                outOfMemory = true;
                return;
            }
            e = e->lnext;
        }
        e->origin->coords[0] = c[0];
        e->origin->coords[1] = c[1];
        e->origin->coords[2] = c[2];
        // Counts accepted points across contours; Tessellate sets the counter back to 0.
        e->origin->inputIndex = vertexIndexCounter++;
        // The opposite signs make the sweep count up or down according to the direction of the
        // contour.
        e->winding = 1;
        e->twin->winding = -1;
    }
}

// Returns 1 on success and 0 when there is no contour or memory ran out. The results belong to the
// tessellator until the next call or Destroy.
int PolygonTessellator::Tessellate(int32_t rule, int32_t outputKind, int32_t polygonSize, int32_t vertexSize, const float* normalIn)
{
    FreeResults(this);
    vertexIndexCounter = 0;
    // Null leaves the stored normal as it is. A zero or non-finite one makes ProjectPolygon
    // compute it from the points.
    if (normalIn != nullptr)
    {
        normal[0] = normalIn[0];
        normal[1] = normalIn[1];
        normal[2] = normalIn[2];
        if (!std::isfinite(normal[0]) || !std::isfinite(normal[1]) || !std::isfinite(normal[2]))
            normal[0] = normal[1] = normal[2] = 0;
    }
    windingRule = rule;
    // The output loops copy vertexSize components of coords, which has three, so the upper limit
    // also bounds those reads.
    if (vertexSize < 2) vertexSize = 2;
    if (vertexSize > 3) vertexSize = 3;
    if (polygonSize < 3) polygonSize = 3;
    if (mesh == nullptr || outOfMemory)
        return 0;

    bool ok = true;
    ProjectPolygon(this);
    ok = ComputeInterior(this);
    if (ok)
    {
        if (outputKind == kTessBoundaryContours)
            ok = SetWindingNumber(mesh, 1);
        else
            ok = TessellateInterior(mesh);
    }
    // With a limit of 3 there is nothing to merge, since two triangles already make four vertices.
    if (ok && outputKind != kTessBoundaryContours && polygonSize > 3)
        ok = MergeConvexFaces(mesh, polygonSize);
    if (!ok)
    {
        // The mesh, dictionary and queue stay allocated until destruction; they are released
        // here already since nothing reads them after a failure.
        DoneEdgeDict(this);
        DestroyVertexQueue(queue);
        queue = nullptr;
        DeleteMesh(this);
        FreeResults(this);
        return 0;
    }
    if (outputKind == kTessBoundaryContours)
        OutputContours(this, vertexSize);
    else
        OutputPolygons(this, vertexSize, polygonSize, outputKind == kTessConnectedPolygons);
    DeleteMesh(this);
    // The output functions return nothing, so a failed AllocateResults shows up here through the
    // flag.
    if (outOfMemory)
    {
        FreeResults(this);
        return 0;
    }
    return 1;
}
