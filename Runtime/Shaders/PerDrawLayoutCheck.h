#pragma once

// Whether a shader's per-draw constant buffer ("ZolvaPerDraw") lays out the engine's built-in
// per-draw properties in the fixed groups the renderer fills: every group's properties must occupy
// consecutive 16-byte registers in the group's order, and each group one block of the buffer.

#include <cstdint>

enum
{
    kBuiltinPerDrawGroupCount = 9,
    kPerDrawRegisterCount = 64
};

struct BuiltinPerDrawProperty
{
    const char* name;
    int registers;      // size in 16-byte registers
};

struct BuiltinPerDrawGroup
{
    const BuiltinPerDrawProperty* properties;
    int count;
};

// The nine groups, in order.
const BuiltinPerDrawGroup& GetBuiltinPerDrawGroup(int group);

// True when the name equals, ignoring case, any built-in per-draw property name.
bool IsBuiltinPerDrawProperty(const char* name);

enum PerDrawLayoutError
{
    kPerDrawLayoutOk = 0,
    kPerDrawLayoutWrongKindOrSize = 1,  // kind byte not 3 or 4, or row count not the table's size
    kPerDrawLayoutIsArray = 2,
    kPerDrawLayoutMisaligned = 3,       // byte offset not a multiple of 16
    kPerDrawLayoutPastEnd = 4,          // extends past the buffer size
    kPerDrawLayoutRegisterClash = 5,    // a register claimed twice inconsistently
    kPerDrawLayoutSizeMismatch = 6      // the buffer size differs from an earlier one
};

class PerDrawLayoutCheck
{
public:
    PerDrawLayoutCheck() { Initialize(); }

    // All registers free, group mask 0, no error, size 0.
    void Initialize();
    // The first call stores the size; a later different size is error 6.
    void SetBufferSize(int size);
    // Records a property of the buffer: name, byte offset, parameter kind byte, array size (0 when
    // not an array) and row count. Properties that are not built-in are ignored; nothing is
    // recorded once an error is set.
    void AddProperty(const char* name, int offset, int kind, int arraySize, int rowCount);
    // The byte offset of each group's block in the buffer (-1 for groups not seen). False when a
    // group would start before the buffer or its registers disagree about where it starts.
    bool ResolveGroupOffsets(int outOffsets[kBuiltinPerDrawGroupCount]) const;

    uint32_t GetGroupMask() const { return m_GroupMask; }
    int GetError() const { return m_Error; }
    int GetBufferSize() const { return m_BufferSize; }

    struct RegisterSlot
    {
        int group;
        int index;          // index in the group; -1 free
        int groupOffset;    // byte offset within the group's block; -1 free
    };
    const RegisterSlot& GetRegister(int index) const { return m_Registers[index]; }

private:
    uint32_t m_GroupMask;
    int m_Error;
    int m_BufferSize;
    RegisterSlot m_Registers[kPerDrawRegisterCount];
};
