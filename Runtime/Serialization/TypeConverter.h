#pragma once

// Conversion of fields whose stored type differs from the requested one, and the table of former
// field names. Both tables are filled at start-up and only read afterwards.

#include <cstddef>
#include <cstdint>

class TypeTreeReadTransfer;

// Reads the stored value of the converting reader's current field and stores it, converted, at
// destination (which has the requested type).
typedef bool (*TypeConverter)(void* destination, TypeTreeReadTransfer& transfer);

// The strings are not copied: they must outlive the table (string literals).
void RegisterTypeConverter(const char* storedType, const char* requestedType, TypeConverter converter);
// Null when no converter is registered for the pair (compared by content).
TypeConverter FindTypeConverter(const char* storedType, const char* requestedType);
// The built-in converters; runs once (later calls return at once, also after ClearTypeConverters).
void RegisterTypeConverters();
// Empties the table at engine shutdown.
void ClearTypeConverters();
size_t GetTypeConverterCount();
// Tests only: empties the table and forgets that the built-in converters were registered.
void ResetTypeConvertersForTests();

// Accepts a field stored under oldName as the field newName of the struct or class typeName.
// The strings are not copied.
void RegisterFieldRename(const char* typeName, const char* oldName, const char* newName);
// The same with the three names copied into the registry's own storage, for callers whose names
// do not outlive the call. Null names are ignored.
void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName);
// Whether name is a registered former name of the field newName of typeName.
bool IsRegisteredFieldRename(const char* typeName, const char* newName, const char* name);
// Whether any former name is registered for the field.
bool HasFieldRenames(const char* typeName, const char* newName);
void ClearFieldRenames();
