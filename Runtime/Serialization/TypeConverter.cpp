/*
 * Keeps two process-wide lookup tables for reading data whose stored layout differs from the
 * current one. One maps a stored and a requested type name to a function that reads the stored
 * value from the transfer and writes the converted one to an untyped destination. The other maps a
 * type and its current field name to the older names of that field. Both compare names by text but
 * store only the pointers, so registered strings must outlive their entries.
 * RegisterTypeConverters has to run before lookups can find the built-in conversions. The tables
 * have no lock of their own; only the flag that guards the built-in registration is atomic.
 */
#include "Runtime/Serialization/TypeConverter.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace
{
    // Without this, a set of const char* would order by address, and equal names from different
    // places would count as different.
    struct TextLess
    {
        bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
    };

    struct TextPairLess
    {
        bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
        {
            int first = strcmp(a.first, b.first);
            if (first != 0)
                return first < 0;
            return strcmp(a.second, b.second) < 0;
        }
    };

    typedef std::map<std::pair<const char*, const char*>, TypeConverter, TextPairLess> ConverterTable;
    typedef std::map<std::pair<const char*, const char*>, std::set<const char*, TextLess>, TextPairLess> RenameTable;

    // A function-local static is built on first use, so registering from another file's static
    // initializer works too.
    ConverterTable& GetConverterTable()
    {
        static ConverterTable table;
        return table;
    }

    RenameTable& GetRenameTable()
    {
        static RenameTable table;
        return table;
    }

    std::atomic<bool> gConvertersRegistered{ false };

    // Integer conversions: the stored value is sign- or zero-extended to 64 bits, then truncated
    // to the requested width; a requested bool is whether the value is non-zero.
    template<class Stored>
    int64_t ReadStoredInteger(TypeTreeReadTransfer& transfer)
    {
        Stored value;
        transfer.ReadStoredValue(value);
        // For a stored UInt64 above the signed range only the sign changes, not the bits; the cast
        // back to uint64_t in ConvertInteger restores the value.
        return (int64_t)value;
    }

    // Reads a stored bool as a raw byte, because a C++ bool may hold only 0 or 1. A stored 2 stays
    // 2 when an integer is requested and becomes true for a bool.
    template<>
    int64_t ReadStoredInteger<bool>(TypeTreeReadTransfer& transfer)
    {
        uint8_t value;
        transfer.ReadStoredValue(value);
        return (int64_t)value;
    }

    // The destination must point to a Requested object. Nothing is range-checked: a stored int 300
    // becomes 44 as UInt8, and SInt8 -1 becomes 65535 as UInt16.
    template<class Stored, class Requested>
    bool ConvertInteger(void* destination, TypeTreeReadTransfer& transfer)
    {
        int64_t value = ReadStoredInteger<Stored>(transfer);
        // Compares with zero instead of truncating: a stored 256 has a zero low byte but must
        // still give true.
        if constexpr (std::is_same<Requested, bool>::value)
            *(bool*)destination = value != 0;
        else
            *(Requested*)destination = (Requested)(uint64_t)value;
        return true;
    }

    // Also serves int to float, where large values are rounded: 16777217 becomes 16777216.
    template<class Stored, class Requested>
    bool ConvertFloat(void* destination, TypeTreeReadTransfer& transfer)
    {
        Stored value;
        transfer.ReadStoredValue(value);
        *(Requested*)destination = (Requested)value;
        return true;
    }

    template<class Stored>
    bool ConvertClassID(void* destination, TypeTreeReadTransfer& transfer)
    {
        Stored value;
        transfer.ReadStoredValue(value);
        // A UInt16 of 65535 turns into 65535 here, not -1, which is why the test for none looks at
        // the stored type instead of this value.
        int32_t classID = (int32_t)value;
        // -1 in the stored width means none.
        bool none = value == (Stored)-1;
        *(const RTTI**)destination = none ? nullptr : GetClassRegistry().FindRTTIByClassID(classID);
        return true;
    }

    // Adds one stored type against nine requested ones, including itself where it is among them.
    // Stored must have the width that the name stands for in the data, as nothing checks the two
    // against each other.
    template<class Stored>
    void RegisterIntegerRow(const char* stored)
    {
        RegisterTypeConverter(stored, "UInt64", &ConvertInteger<Stored, uint64_t>);
        RegisterTypeConverter(stored, "SInt64", &ConvertInteger<Stored, int64_t>);
        RegisterTypeConverter(stored, "int", &ConvertInteger<Stored, int32_t>);
        RegisterTypeConverter(stored, "unsigned int", &ConvertInteger<Stored, uint32_t>);
        RegisterTypeConverter(stored, "UInt16", &ConvertInteger<Stored, uint16_t>);
        RegisterTypeConverter(stored, "SInt16", &ConvertInteger<Stored, int16_t>);
        RegisterTypeConverter(stored, "UInt8", &ConvertInteger<Stored, uint8_t>);
        RegisterTypeConverter(stored, "SInt8", &ConvertInteger<Stored, int8_t>);
        RegisterTypeConverter(stored, "bool", &ConvertInteger<Stored, bool>);
    }
}

void RegisterTypeConverter(const char* storedType, const char* requestedType, TypeConverter converter)
{
    // Registering the same pair again replaces the earlier converter. Neither name may be null,
    // since the comparison reads both.
    GetConverterTable()[std::make_pair(storedType, requestedType)] = converter;
}

// Returns null when no conversion is registered or a name is null. Searching never adds an entry.
TypeConverter FindTypeConverter(const char* storedType, const char* requestedType)
{
    if (storedType == nullptr || requestedType == nullptr)
        return nullptr;
    ConverterTable& table = GetConverterTable();
    ConverterTable::const_iterator found = table.find(std::make_pair(storedType, requestedType));
    return found != table.end() ? found->second : nullptr;
}

size_t GetTypeConverterCount()
{
    // RegisterTypeConverters alone brings an empty table to 79: 8 integer rows of 9, 3 float
    // conversions and 4 for class ids.
    return GetConverterTable().size();
}

void RegisterTypeConverters()
{
    bool expected = false;
    // Only the call that flips the flag from false to true fills the table; later ones return
    // here.
    if (!gConvertersRegistered.compare_exchange_strong(expected, true))
        return;
    RegisterTypeConverter("float", "double", &ConvertFloat<float, double>);
    RegisterTypeConverter("double", "float", &ConvertFloat<double, float>);
    RegisterTypeConverter("int", "float", &ConvertFloat<int32_t, float>);
    RegisterIntegerRow<uint64_t>("UInt64");
    RegisterIntegerRow<int32_t>("int");
    RegisterIntegerRow<uint32_t>("unsigned int");
    RegisterIntegerRow<uint16_t>("UInt16");
    RegisterIntegerRow<int16_t>("SInt16");
    RegisterIntegerRow<uint8_t>("UInt8");
    RegisterIntegerRow<int8_t>("SInt8");
    RegisterIntegerRow<bool>("bool");
    RegisterTypeConverter("SInt16", "Type*", &ConvertClassID<int16_t>);
    RegisterTypeConverter("UInt16", "Type*", &ConvertClassID<uint16_t>);
    RegisterTypeConverter("int", "Type*", &ConvertClassID<int32_t>);
    RegisterTypeConverter("unsigned int", "Type*", &ConvertClassID<uint32_t>);
}

// Leaves the registration flag set, so RegisterTypeConverters won't refill the table afterwards.
// ResetTypeConvertersForTests is the one that allows this.
void ClearTypeConverters()
{
    GetConverterTable().clear();
}

void ResetTypeConvertersForTests()
{
    GetConverterTable().clear();
    gConvertersRegistered.store(false);
}

void RegisterFieldRename(const char* typeName, const char* oldName, const char* newName)
{
    // Keyed by the current name, so one field can collect several older names. Repeating a rename
    // changes nothing.
    GetRenameTable()[std::make_pair(typeName, newName)].insert(oldName);
}

// For callers whose strings may not last: the texts are copied before the pointers go into the
// table. A null name makes the call do nothing.
void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName)
{
    if (typeName == nullptr || oldName == nullptr || newName == nullptr)
        return;
    // A set's nodes never move: the pointers stay valid for the life of the process.
    static std::set<std::string> names;
    // Inserting a text that is already there returns the existing node, so repeated names share
    // one copy.
    auto own = [](const char* text) { return names.insert(text).first->c_str(); };
    RegisterFieldRename(own(typeName), own(oldName), own(newName));
}

bool IsRegisteredFieldRename(const char* typeName, const char* newName, const char* name)
{
    if (typeName == nullptr || newName == nullptr || name == nullptr)
        return false;
    RenameTable& table = GetRenameTable();
    RenameTable::const_iterator found = table.find(std::make_pair(typeName, newName));
    // True only for a registered older name; the current name itself does not match unless it was
    // registered as well.
    return found != table.end() && found->second.count(name) != 0;
}

bool HasFieldRenames(const char* typeName, const char* newName)
{
    if (typeName == nullptr || newName == nullptr)
        return false;
    RenameTable& table = GetRenameTable();
    // An entry is created together with its first old name, so its presence alone means there is
    // at least one.
    return table.find(std::make_pair(typeName, newName)) != table.end();
}

void ClearFieldRenames()
{
    // Drops the entries only. The text copies made by RegisterAllowNameConversion stay and are
    // reused.
    GetRenameTable().clear();
}
