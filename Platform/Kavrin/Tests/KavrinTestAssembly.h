#pragma once

// The test assembly "KavrinTests.dll": script classes written the way the script layer writes
// them, registered with the runtime's macros (KavrinTestAssembly.cpp), plus the test helpers.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinCorlib.h"

#include <string>
#include <vector>

namespace Tests
{
using kavrin::Array;
using kavrin::Object;
using kavrin::String;

enum class Mode : int32_t
{
    Off = 0,
    On = 1,
    Auto = 7,
};

struct Vector3
{
    float x, y, z;
};

struct Pair     // a value type holding references
{
    String* first;
    int32_t count;
    Object* second;
};

struct Shape
{
    Object header;
    int32_t sides;
    float area;
    String* name;
    Object* cache;
};

struct ShapeStatics
{
    int32_t s_Count;
    Shape* s_Last;
    int32_t s_CctorRuns;
};

struct Square
{
    Shape base;
    float side;
};

struct Node     // a linked structure for the reachability pass
{
    Object header;
    Node* next;
    Pair pair;
    Array* children;
};

struct NodeStatics
{
    Node* s_Root;
};

struct Holder
{
    Object header;
    Object* value;
};

struct Box
{
    Object header;
    int32_t value;
};

// What Everything.Take12 received, written by the method.
struct Take12Record
{
    bool b;
    int32_t i;
    float f;
    std::string s;
    Object* o;
    Vector3 v;
    Array* arr;
    Mode mode;
    int64_t l;
    intptr_t p;
    uint64_t u;
};
extern Take12Record g_take12;
extern int g_disposeCalls;

// Runs kavrin_init once and checks the start-up built without metadata errors.
void InitRuntime();

// Collects the runtime's log messages while alive.
class KavrinLog
{
public:
    KavrinLog();
    ~KavrinLog();
    const std::vector<std::string>& Messages() const { return m_Messages; }
    size_t CountContaining(const std::string& text) const;
    std::string All() const;

private:
    static void Callback(int level, const char* message, void* user);
    std::vector<std::string> m_Messages;
};

std::string Utf8(String* string);
}

KAVRIN_DECLARE_CLASS(Tests_Shape);
KAVRIN_DECLARE_CLASS(Tests_Square);
KAVRIN_DECLARE_CLASS(Tests_IResizable);
KAVRIN_DECLARE_CLASS(Tests_Outer);
KAVRIN_DECLARE_CLASS(Tests_Outer_Inner);
KAVRIN_DECLARE_CLASS(Tests_Vector3);
KAVRIN_DECLARE_CLASS(Tests_Pair);
KAVRIN_DECLARE_CLASS(Tests_Mode);
KAVRIN_DECLARE_CLASS(Tests_Small);
KAVRIN_DECLARE_CLASS(Tests_Thrower);
KAVRIN_DECLARE_CLASS(Tests_Everything);
KAVRIN_DECLARE_CLASS(Tests_MarkerAttribute);
KAVRIN_DECLARE_CLASS(Tests_TestException);
KAVRIN_DECLARE_CLASS(Tests_Node);
KAVRIN_DECLARE_CLASS(Tests_Holder);
KAVRIN_DECLARE_CLASS(Tests_Box_1);
KAVRIN_DECLARE_CLASS(Tests_Box_Int32);
KAVRIN_DECLARE_CLASS(List_Int32);
KAVRIN_DECLARE_CLASS(List_Shape);
KAVRIN_DECLARE_CLASS(List_Int32_Again);
