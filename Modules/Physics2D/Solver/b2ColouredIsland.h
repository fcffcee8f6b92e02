#pragma once

// The warm start, velocity iterations and position iterations of one large record shared out
// among the job workers. The record's contacts are coloured so that no two contacts of a colour
// move the same body, and its joints likewise (a joint writes both its bodies' entries, so for
// joints every body counts, static ones too). The colours are solved one after the other in a
// fixed order (joints before contacts in a velocity iteration, after them in a position
// iteration, as in the serial island); the constraints of one colour touch disjoint entries, so
// solving them at once gives the same bits as solving them one by one in any order. The results
// are therefore those of the serial passes run over the constraints in colour order, whatever the
// number of threads taking part; they differ from the island-order passes only in that order.

#include "Modules/Physics2D/Solver/b2Settings.h"
#include "Runtime/Jobs/JobTypes.h"

#include <atomic>

class b2DiscreteIsland;

// More colours than this and a constraint goes to one last colour that a single thread solves in
// island order.
enum { kb2MaxConstraintColours = 32 };

// Greedy colouring: item i moves bodies bodyA[i] and bodyB[i] (-1: a body the item only reads,
// which items of one colour may share) and takes the lowest colour neither body has taken yet,
// the items taken in the order visit lists (null: item order). order receives the items colour
// by colour (item order within a colour); colour c is order[colourStart[c] .. colourStart[c + 1]).
// Scratch: bodyColours (bodyCount words) and itemColours (count). Items without a free colour
// form the last colour and *overflow is set. Returns the colour count. colourStart needs
// kb2MaxConstraintColours + 2 entries.
int32 b2ColourConstraints(const int32* bodyA, const int32* bodyB, int32 count, int32 bodyCount, uint32* bodyColours, int32* itemColours,
    int32* order, int32* colourStart, bool* overflow, const int32* visit = nullptr);

// A visiting order for the colouring: the bodies are placed in breadth-first order over the
// items that move them (from body 0, then from the first body not reached, for a record of
// several islands), and the items are taken by the place of the earlier of their bodies, then
// of the other (item order between equals; items that move no body last). Every colour is a
// barrier of the solve, and greedy colours in this order stay at the most items at one body for
// a stack of boxes (4, where the island's depth-first order takes 6).
// Scratch: bodyStart (bodyCount + 2), bodyItems (2 x count), queue and rank (bodyCount each),
// scratch (count).
void b2BreadthFirstOrder(const int32* bodyA, const int32* bodyB, int32 count, int32 bodyCount, int32* bodyStart, int32* bodyItems, int32* queue,
    int32* rank, int32* scratch, int32* visit);

// The threads a record's solve is shared among: with workers, one per kb2ColouredSolveJobsPerThread
// contact jobs' worth (m_IslandSolverContactsPerJob) of contacts and joints, at most the workers
// plus the record's own thread (and 16). A record that gets two or more takes the coloured solve;
// smaller ones keep the serial passes in island order. Two jobs' worth (100 contacts by default)
// is about 2 us of work a thread in each of a pyramid's colours; with four jobs' worth the 210-box
// pyramid got two threads whatever the workers.
enum { kb2ColouredSolveJobsPerThread = 2 };
int32 b2ColouredSolveThreads(int32 contactCount, int32 jointCount);

class b2ColouredIslandSolve
{
public:
    explicit b2ColouredIslandSolve(b2DiscreteIsland* island);
    // Waits for the helper jobs (they have no work left by then) and frees the tables.
    ~b2ColouredIslandSolve();
    b2ColouredIslandSolve(const b2ColouredIslandSolve&) = delete;
    b2ColouredIslandSolve& operator=(const b2ColouredIslandSolve&) = delete;

    // First of all: hands the helper jobs to the workers. A worker takes tens of microseconds
    // to wake, longer than the record's velocities and colours; the helpers wait for Run to set
    // the stages out and join from there. Run must follow.
    void StartHelpers(int32 helpers);
    // After the record's velocities: colours its contacts and joints and puts the record's
    // contacts in colour order.
    void Colour();
    // The record's tasks from the contacts' set-up to the position iterations: sets the stages
    // out, takes part itself and returns once every stage is done. Each stage is cut into
    // helpers + 1 shares; a helper that has not started when its share is due leaves it to the
    // threads already running (each takes its own share first, then any share left).
    void Run();

    int32 m_contactColourCount = 0;
    int32 m_jointColourCount = 0;
    bool m_contactOverflow = false;
    bool m_jointOverflow = false;
    // The island index of the contact at each place of the colour order (the record's contacts
    // are in that order once coloured), and the colours' starts (kb2MaxConstraintColours + 2).
    int32* m_contactOrder = nullptr;
    int32* m_contactColourStart = nullptr;
    int32* m_jointOrder = nullptr;
    int32* m_jointColourStart = nullptr;

    enum Kind
    {
        kSetUp,
        kWarmStart,
        kJointInit,
        kJointVelocity,
        kContactVelocity,
        kStoreImpulses,
        kIntegratePositions,
        kContactPosition,
        kJointPosition
    };
    struct Item
    {
        int32 kind;
        int32 iteration;
        // Into the colour order (constraints) or the island's arrays (impulses, bodies).
        int32 begin;
        int32 end;
    };
    // A stage's items: one per thread taking part (its share), one for the overflow colour.
    Item* m_items = nullptr;
    int32 m_itemCount = 0;
    int32* m_stageStarts = nullptr;
    int32 m_stageCount = 0;
    int32 m_threads = 0;

private:
    // The items (counted first, then filled).
    void Prepare(int32 helpers);
    void AddStages(int32 threads);
    void AddColourStages(int32 kind, int32 iteration, const int32* colourStart, int32 colourCount, bool overflow, int32 threads);
    void BeginStage();
    void AddItem(int32 kind, int32 iteration, int32 begin, int32 end);
    // threads items over [0, count) in equal slices.
    void AddSlices(int32 kind, int32 iteration, int32 count, int32 threads);
    // Thread 0 is the record's own thread, the helpers 1 on.
    void TakePart(int32 thread);
    void RunItem(const Item& item, int32 index);
    bool PositionSolvedAt(int32 iteration) const;
    static void HelperJob(void* self, unsigned index);

    b2DiscreteIsland* m_island;
    void* m_memory = nullptr;
    void* m_itemMemory = nullptr;
    std::atomic<int32>* m_claimed = nullptr;
    float* m_itemMinSeparation = nullptr;
    bool* m_itemJointsOkay = nullptr;
    // Per position iteration: its first item and the item after its last.
    int32* m_positionItems = nullptr;
    int32 m_positionIterations = 0;
    JobFence m_helperFence;
    int32 m_helpers = 0;
    // Set (release) once the stages are out; the helpers wait for it.
    std::atomic<int32> m_ready{0};
    // On a line of its own (every completion writes it); padding, as the solver's blocks are
    // 16-byte aligned.
    char m_padBeforeDone[64];
    std::atomic<int32> m_done{0};
    char m_padAfterDone[64];
};
