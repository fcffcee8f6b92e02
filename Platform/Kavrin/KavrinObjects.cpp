// Objects, boxes, strings and arrays; System.Type objects; static blocks and class initialization;
// field access.

#include "Platform/Kavrin/KavrinInternal.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kavrin
{
namespace
{
// Gives script code its heap objects and its access to fields. Objects, boxes, strings, arrays and
// clones are made by AllocateObject, which picks scanned or pointer-free collector memory and
// writes the class pointer that later size, cast and field calls rely on. The out-of-memory
// exception, the empty string and the System.Type objects are instead built on first use in
// uncollectable memory and then shared. Those three need the matching g_corlib class to be set
// first. Static field access passes through kavrin_class_get_static_data, so a class's static
// constructor starts before its block is handed out.
Object* g_outOfMemory = nullptr;    // preallocated, raised when an allocation fails
// Null until kavrin_string_empty first runs with g_corlib.string set; from then on that one
// instance serves for empty strings.
String* g_emptyString = nullptr;

// The mutex is created on first use and never deleted, so it can still be locked while static
// objects are being destroyed at exit.
std::recursive_mutex& ClassInitMutex()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex();
    return *mutex;
}

// Throws the same object for each failure once it exists. No constructor runs on it: apart from
// its class pointer the object is all zero.
[[noreturn]] void RaiseOutOfMemory()
{
    if (!g_outOfMemory && g_corlib.outOfMemoryException)
    {
        // Built from uncollectable memory so that it exists when nothing else can be allocated.
        void* memory;
        {
            CollectorEntry entry;
            memory = GC_MALLOC_UNCOLLECTABLE(static_cast<size_t>(g_corlib.outOfMemoryException->instanceSize));
        }
        if (memory)
        {
            std::memset(memory, 0, static_cast<size_t>(g_corlib.outOfMemoryException->instanceSize));
            g_outOfMemory = static_cast<Object*>(memory);
            g_outOfMemory->klass = g_corlib.outOfMemoryException;
        }
    }
    throw ManagedException(g_outOfMemory);
}

// Strict UTF-8 decoding: each maximal invalid subpart becomes one U+FFFD.
size_t DecodeUtf8(const unsigned char* s, size_t n, char16_t* out, size_t* badCount, size_t* firstBad)
{
    // Counts UTF-16 units whether or not out is given, so a first call with a null out yields the
    // exact size for a second call that writes.
    size_t units = 0;
    size_t i = 0;
    auto emit = [&](uint32_t cp) {
        if (cp >= 0x10000)
        {
            if (out)
            {
                // Splits a supplementary code point into a surrogate pair. U+1F600 leaves 0xF600:
                // the high part 0x3D gives 0xD83D, the low part 0x200 gives 0xDE00.
                cp -= 0x10000;
                out[units] = static_cast<char16_t>(0xD800 + (cp >> 10));
                out[units + 1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            }
            units += 2;
        }
        else
        {
            if (out)
                out[units] = static_cast<char16_t>(cp);
            ++units;
        }
    };
    auto bad = [&](size_t at) {
        if (*badCount == 0)
            *firstBad = at;
        ++*badCount;
        emit(0xFFFD);
    };
    while (i < n)
    {
        unsigned char c = s[i];
        if (c < 0x80)
        {
            emit(c);
            ++i;
            continue;
        }
        int need;
        uint32_t cp;
        // Range allowed for the first continuation byte only; later ones use 0x80 to 0xBF.
        // Narrowing it after E0 and F0 rejects overlong forms, such as E0 80 80 for U+0000.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
        {
            need = 1;
            cp = c & 0x1F;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            need = 2;
            cp = c & 0x0F;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;  // no surrogates
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            need = 3;
            cp = c & 0x07;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;  // nothing above U+10FFFF
        }
        else
        {
            // Reached by stray continuation bytes, by C0 and C1, which could only start overlong
            // forms, and by F5 to FF. One byte is skipped.
            bad(i);
            ++i;
            continue;
        }
        int k = 1;
        for (; k <= need; ++k)
        {
            if (i + static_cast<size_t>(k) >= n)
                break;
            unsigned char b = s[i + static_cast<size_t>(k)];
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
                break;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (k <= need)
        {
            // k is the lead byte plus the continuation bytes accepted so far, so the byte that
            // failed is read again as a possible lead. E2 82 41 gives one U+FFFD for the first two
            // bytes, then 'A'.
            bad(i);
            i += static_cast<size_t>(k);
            continue;
        }
        emit(cp);
        i += static_cast<size_t>(need) + 1;
    }
    return units;
}

// Counts one unit beyond length for the terminating zero that both string constructors write.
size_t StringBytes(size_t length)
{
    // Never less than the struct that code reads the string through (the empty string's units
    // end at byte 22).
    return std::max(sizeof(String), kStringCharsOffset + (length + 1) * sizeof(char16_t));
}

// True when the elements are references or are structs that contain some. An array wrongly
// reported as pointer-free would let the collector free objects that only it refers to.
bool ArrayIsScanned(Class* element)
{
    return !element->Is(kClassValueType) || element->Is(kClassHasRefs);
}

// Arrays and strings take their size from their own length field, other objects from the class.
// The length must therefore be stored before this is called on a new array or string.
size_t ObjectSize(Object* object)
{
    Class* klass = object->klass;
    if (klass->Is(kClassArray))
        return kArrayDataOffset +
               static_cast<size_t>(reinterpret_cast<Array*>(object)->length) * klass->elementClass->valueSize;
    if (klass->Is(kClassString))
        return StringBytes(static_cast<size_t>(reinterpret_cast<String*>(object)->length));
    return static_cast<size_t>(klass->instanceSize);
}

// A reference field occupies one pointer whatever the size of the object it refers to. A field
// whose class is not resolved is also treated as pointer-sized.
size_t FieldSize(const Field* field)
{
    if (!field->type || !field->type->klass)
        return sizeof(void*);
    return IsReferenceType(field->type) ? sizeof(void*) : static_cast<size_t>(field->type->klass->valueSize);
}
}

Object* AllocateObject(Class* klass, size_t size, bool scanned)
{
    // Attach first: the collector finds references on the stacks of threads it knows, and a new
    // object is at first held nowhere else.
    EnsureThreadAttached();
    void* memory;
    {
        // The entry's scope covers the allocation alone, so logging, raising and finalizer
        // registration happen after it has ended.
        CollectorEntry entry;
        memory = scanned ? GC_MALLOC(size) : GC_MALLOC_ATOMIC(size);
    }
    if (!memory)
    {
        LogPendingCollectorWarnings();
        RaiseOutOfMemory();
    }
    ++t_managedAllocations;
    // GC_MALLOC returns cleared memory but GC_MALLOC_ATOMIC does not. Callers count on zeroed
    // contents, for instance for new array elements and the unwritten tail of a box.
    if (!scanned)
        std::memset(memory, 0, size);
    Object* object = static_cast<Object*>(memory);
    object->klass = klass;
    if (klass && klass->finalizer)
        RegisterFinalizer(object);
    LogPendingCollectorWarnings();
    return object;
}

String* NewStringUtf16(const char16_t* chars, size_t length)
{
    if (length == 0 && g_emptyString)
        return g_emptyString;
    // The limit is 1073741791 units. With the terminator that is 2147483584 bytes of text, which
    // leaves room for the header while the total still fits an int32_t, the type
    // kavrin_object_get_size returns.
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2 - 32))
        RaiseOutOfMemory();
    String* string = reinterpret_cast<String*>(AllocateObject(g_corlib.string, StringBytes(length), false));
    string->length = static_cast<int32_t>(length);
    // The test also lets chars be null when length is 0, which can happen before the shared empty
    // string exists.
    if (length)
        std::memcpy(string->chars, chars, length * sizeof(char16_t));
    string->chars[length] = 0;
    return string;
}

String* NewStringUtf8(const char* text, size_t length)
{
    if (!text)
    {
        if (length)
            Log(kLogError, "kavrin_string_new_len: null text with a length of %zu bytes; made an empty string",
                length);
        return kavrin_string_empty();
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t badCount = 0, firstBad = 0;
    // First pass: measures and counts bad sequences without writing. "é" is two bytes but one
    // unit, so the byte length can't size the string.
    size_t units = DecodeUtf8(bytes, length, nullptr, &badCount, &firstBad);
    if (units > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2 - 32))
        RaiseOutOfMemory();
    if (badCount)
        Log(kLogError, "invalid UTF-8 in a new string: %zu bad sequence(s), the first at byte %zu of %zu; each was "
                       "replaced with U+FFFD",
            badCount, firstBad, length);
    if (units == 0)
        return kavrin_string_empty();
    String* string = reinterpret_cast<String*>(AllocateObject(g_corlib.string, StringBytes(units), false));
    string->length = static_cast<int32_t>(units);
    // The second pass meets the same bad sequences again; its counts are dropped because they have
    // already been logged.
    size_t ignoredBad = 0, ignoredFirst = 0;
    DecodeUtf8(bytes, length, string->chars, &ignoredBad, &ignoredFirst);
    string->chars[units] = 0;
    return string;
}

std::string ToUtf8(const String* string)
{
    std::string out;
    if (!string)
        return out;
    // Reserves one byte per unit, exact for ASCII; other text makes the buffer grow.
    out.reserve(static_cast<size_t>(string->length));
    const char16_t* chars = string->chars;
    int32_t n = string->length;
    for (int32_t i = 0; i < n; ++i)
    {
        uint32_t cp = chars[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF)
        {
            // Reverses the split done in DecodeUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment skips the low half. A surrogate without its partner
            // becomes U+FFFD below.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        AppendUtf8(out, cp);
    }
    return out;
}

// The lead byte's high bits tell the sequence length and each later byte carries six bits: U+20AC
// becomes E2 82 AC. Surrogates are not filtered here, so callers replace them beforehand, as
// ToUtf8 does.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}

namespace
{
kavrin::Object* BoxValueBytes(kavrin::Class* klass, const void* data, size_t size);
}

namespace kavrin
{
namespace detail
{
// The registration header's ReturnAsObject calls this for results that are not managed references,
// with size being that of the C++ type.
Object* BoxResult(const Method* method, const void* value, size_t size)
{
    // A C++ value never stands for a reference: a method declared to return a reference class
    // while its native returns a value gives null rather than reading the value as a pointer.
    Class* klass = method->returnType->klass;
    if (!klass || !klass->Is(kClassValueType))
        return nullptr;
    return BoxValueBytes(klass, value, size);
}
}
}

using namespace kavrin;

// ---- Objects --------------------------------------------------------------------------------

Object* kavrin_object_new(Class* klass)
{
    if (!klass)
    {
        Log(kLogError, "kavrin_object_new: null class");
        return nullptr;
    }
    // The first test that matches supplies the reason, so an interface is reported as such even if
    // it is also marked abstract.
    const char* problem = nullptr;
    if (klass->Is(kClassInterface))
        problem = "it is an interface";
    else if (klass->Is(kClassGenericDefinition))
        problem = "it is an open generic type";
    else if (klass->flags & kTypeAttrAbstract)
        problem = "it is abstract";
    else if (klass->Is(kClassArray | kClassString))
        problem = "arrays and strings have their own constructors";
    else if (!klass->Is(kClassHasLayout))
        problem = "it has no instance layout";
    if (problem)
    {
        std::string message = "Cannot create an instance of " + klass->fullName + " because " + problem + ".";
        RaiseNew(g_corlib.invalidOperationException, message.c_str());
    }
    return AllocateObject(klass, static_cast<size_t>(klass->instanceSize), klass->Is(kClassHasRefs));
}

int32_t kavrin_object_get_size(Object* object)
{
    return object ? static_cast<int32_t>(ObjectSize(object)) : 0;
}

Class* kavrin_object_get_class(Object* object)
{
    return object ? object->klass : nullptr;
}

// Returns an address inside the box, not a copy, so writing through it changes the boxed value.
// The object must not be null.
void* kavrin_object_unbox(Object* object)
{
    return reinterpret_cast<char*>(object) + kObjectHeaderSize;
}

namespace
{
// A box of a value class holding the first `size` bytes of data (the rest zero).
Object* BoxValueBytes(Class* klass, const void* data, size_t size)
{
    Object* box = AllocateObject(klass, static_cast<size_t>(klass->instanceSize), klass->Is(kClassHasRefs));
    // Copies the smaller of the two sizes. A one-byte result boxed as a four-byte class fills the
    // first byte and leaves three zero; a larger source is cut to the class's size.
    const size_t count = std::min(size, static_cast<size_t>(std::max(klass->valueSize, 0)));
    if (data && count > 0)
        std::memcpy(ObjectData(box), data, count);
    return box;
}
}

// For a reference class, data is the address of a reference and that reference is returned without
// allocating. For a value class, null data gives a zeroed box.
Object* kavrin_value_box(Class* klass, const void* data)
{
    if (!klass)
        return nullptr;
    if (!klass->Is(kClassValueType))
        return data ? *static_cast<Object* const*>(data) : nullptr;
    return BoxValueBytes(klass, data, static_cast<size_t>(std::max(klass->valueSize, 0)));
}

// Answers null rather than raising for a null object, a null class or a mismatch. An int[] is not
// an object[]: its elements are stored values, not references.
Object* kavrin_object_isinst(Object* object, Class* klass)
{
    if (!object || !klass)
        return nullptr;
    Class* actual = object->klass;
    if (kavrin_class_is_subclass_of(actual, klass, true))
        return object;
    // Arrays of references are covariant: a Derived[] is a Base[].
    if (actual->Is(kClassArray) && klass->Is(kClassArray) && actual->rank == klass->rank &&
        !actual->elementClass->Is(kClassValueType) && !klass->elementClass->Is(kClassValueType) &&
        kavrin_class_is_subclass_of(actual->elementClass, klass->elementClass, true))
        return object;
    return nullptr;
}

// Null passes any cast; a non-null object that kavrin_object_isinst rejects raises an invalid
// cast.
Object* kavrin_object_castclass(Object* object, Class* klass)
{
    if (!object)
        return nullptr;
    if (!kavrin_object_isinst(object, klass))
        kavrin_raise_invalid_cast(object->klass, klass);
    return object;
}

// A shallow copy: references inside are copied, not the objects they point to. Going through
// AllocateObject means the copy gets its own finalizer registration when the class has one.
Object* kavrin_object_clone(Object* object)
{
    if (!object)
        return nullptr;
    Class* klass = object->klass;
    size_t size = ObjectSize(object);
    bool scanned = klass->Is(kClassArray) ? ArrayIsScanned(klass->elementClass) : klass->Is(kClassHasRefs);
    Object* copy = AllocateObject(klass, size, scanned);
    // Starts after the header, which AllocateObject has already filled in. An array's or string's
    // length lies beyond it and is copied with the contents.
    std::memcpy(reinterpret_cast<char*>(copy) + sizeof(Object), reinterpret_cast<char*>(object) + sizeof(Object),
                size - sizeof(Object));
    return copy;
}

// Based on the address, which stays the same for an object's lifetime because the collector does
// not move objects. The shift drops low bits that alignment keeps constant. Null hashes to 0.
int32_t kavrin_object_get_hash_code(Object* object)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(object);
    return static_cast<int32_t>(static_cast<uint32_t>((address >> 4) * 2654435761u) ^ static_cast<uint32_t>(address >> 36));
}

// ---- Strings --------------------------------------------------------------------------------

String* kavrin_string_new(const char* utf8)
{
    return NewStringUtf8(utf8, utf8 ? std::strlen(utf8) : 0);
}

// The length is in bytes, not characters, and zero bytes within it become U+0000 units.
String* kavrin_string_new_len(const char* utf8, size_t byteLength)
{
    return NewStringUtf8(utf8, byteLength);
}

String* kavrin_string_new_utf16(const char16_t* chars, size_t length)
{
    if (!chars && length)
    {
        Log(kLogError, "kavrin_string_new_utf16: null characters with a length of %zu; made an empty string", length);
        length = 0;
    }
    return NewStringUtf16(chars, length);
}

String* kavrin_string_empty()
{
    if (!g_emptyString)
    {
        // MetadataMutex is not recursive, so a thread that already holds it must not make the call
        // that creates the string. The test is repeated under the lock so that two first callers
        // do not each build one.
        std::lock_guard<std::mutex> lock(MetadataMutex());
        if (!g_emptyString && g_corlib.string)
        {
            void* memory;
            {
                CollectorEntry entry;
                memory = GC_MALLOC_UNCOLLECTABLE(StringBytes(0));
            }
            if (!memory)
                RaiseOutOfMemory();
            std::memset(memory, 0, StringBytes(0));
            String* empty = static_cast<String*>(memory);
            empty->header.klass = g_corlib.string;
            g_emptyString = empty;
        }
    }
    // Still null if g_corlib.string was not set; nothing is remembered then, and a later call
    // tries again.
    return g_emptyString;
}

int32_t kavrin_string_length(String* string)
{
    return string ? string->length : 0;
}

const char16_t* kavrin_string_chars(String* string)
{
    return string ? string->chars : nullptr;
}

// The buffer comes from malloc and belongs to the caller, who releases it with free. byteLength
// leaves out the final zero and is the way to see text past an embedded zero.
char* kavrin_string_to_utf8(String* string, size_t* byteLength)
{
    if (!string)
    {
        if (byteLength)
            *byteLength = 0;
        return nullptr;
    }
    std::string text = ToUtf8(string);
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (!buffer)
        return nullptr;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    if (byteLength)
        *byteLength = text.size();
    return buffer;
}

// Compares code units exactly, without culture or normalization. Null equals null but not the
// empty string. The lengths must match before memcmp, which reads a's length from both.
bool kavrin_string_equal(String* a, String* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->length != b->length)
        return false;
    return std::memcmp(a->chars, b->chars, static_cast<size_t>(a->length) * sizeof(char16_t)) == 0;
}

// ---- Arrays ---------------------------------------------------------------------------------

Array* kavrin_array_new(Class* elementClass, uintptr_t length)
{
    if (!elementClass)
    {
        Log(kLogError, "kavrin_array_new: null element class");
        return nullptr;
    }
    // A negative int widened to uintptr_t becomes huge (-1 is the largest value), so this test
    // catches it too.
    if (length > static_cast<uintptr_t>(std::numeric_limits<int32_t>::max()))
        RaiseNew(g_corlib.overflowException, "Arithmetic operation resulted in an overflow.");
    Class* arrayClass = kavrin_array_class_get(elementClass, 1);
    size_t elementSize = static_cast<size_t>(elementClass->valueSize);
    size_t bytes = 0;
    // Guards the byte count separately from the element count, since a wrapped size would allocate
    // a block smaller than the length claims.
    if (__builtin_mul_overflow(static_cast<size_t>(length), elementSize, &bytes) ||
        __builtin_add_overflow(bytes, kArrayDataOffset, &bytes))
        RaiseOutOfMemory();
    Array* array = reinterpret_cast<Array*>(AllocateObject(arrayClass, bytes, ArrayIsScanned(elementClass)));
    array->length = static_cast<uint32_t>(length);
    return array;
}

uint32_t kavrin_array_length(Array* array)
{
    return array ? array->length : 0;
}

// The caller must pass an array whose elements are references, and a value that suits the element
// class; only null and the index are tested. The index is unsigned, so -1 arrives as 4294967295
// and is out of range.
void kavrin_array_set_ref(Array* array, uint32_t index, Object* value)
{
    if (!array)
        kavrin_raise_null_reference();
    if (index >= array->length)
        kavrin_raise_index_out_of_range();
    ArrayElements<Object*>(array)[index] = value;
}

Object* kavrin_array_get_ref(Array* array, uint32_t index)
{
    if (!array)
        kavrin_raise_null_reference();
    if (index >= array->length)
        kavrin_raise_index_out_of_range();
    return ArrayElements<Object*>(array)[index];
}

// ---- System.Type objects --------------------------------------------------------------------

Object* kavrin_type_get_object(Type* type)
{
    if (!type)
        return nullptr;
    // Pairs with the release store below: a thread that sees the pointer also sees the class and
    // _impl written before it.
    Object* cached = type->systemType.load(std::memory_order_acquire);
    if (cached)
        return cached;
    // Looks again under the lock so that each Type gets a single object, which lets script code
    // compare types by reference. The mutex is not recursive, so callers must not hold it.
    std::lock_guard<std::mutex> lock(MetadataMutex());
    cached = type->systemType.load(std::memory_order_acquire);
    if (cached)
        return cached;
    Class* klass = g_corlib.runtimeType ? g_corlib.runtimeType : g_corlib.type;
    // Nothing is cached on this path, so a call made once the corlib classes are set can still
    // succeed.
    if (!klass)
        return nullptr;
    // Type objects live as long as their types: uncollectable, and scanned like roots.
    size_t size = static_cast<size_t>(klass->instanceSize);
    void* memory;
    {
        CollectorEntry entry;
        memory = GC_MALLOC_UNCOLLECTABLE(size);
    }
    if (!memory)
        return nullptr;
    std::memset(memory, 0, size);
    TypeObject* object = static_cast<TypeObject*>(memory);
    object->header.klass = klass;
    object->_impl = type;
    type->systemType.store(&object->header, std::memory_order_release);
    return &object->header;
}

Type* kavrin_type_from_system_type(Object* systemType)
{
    // The class is checked before the cast; otherwise _impl would be read from an unrelated
    // object's data.
    if (!systemType || !g_corlib.type || !kavrin_class_has_parent(systemType->klass, g_corlib.type))
        return nullptr;
    return reinterpret_cast<TypeObject*>(systemType)->_impl;
}

Class* kavrin_class_from_system_type(Object* systemType)
{
    Type* type = kavrin_type_from_system_type(systemType);
    return type ? type->klass : nullptr;
}

// ---- Static blocks and class initialization -------------------------------------------------

void kavrin_runtime_class_init(Class* klass)
{
    if (!klass || klass->initState.load(std::memory_order_acquire) == 2)
        return;
    std::lock_guard<std::recursive_mutex> lock(ClassInitMutex());
    // State 1 under the lock means this same thread is already running the constructor. If A's
    // constructor uses B and B's reads A, the inner call returns and B sees A's statics as they
    // are so far.
    if (klass->initState.load(std::memory_order_acquire) != 0)
        return;     // done, or running further up this thread's stack
    klass->initState.store(1, std::memory_order_release);
    // Marks the class done on leaving, even when the constructor throws, so it is not run a second
    // time. Being declared after the lock, it is destroyed first, and waiting threads then find
    // state 2.
    struct Done
    {
        Class* klass;
        ~Done() { klass->initState.store(2, std::memory_order_release); }
    } done{klass};
    for (Method* method : klass->methods)
        if (method->name == ".cctor" && method->invoker)
        {
            CallFrame frame(method);
            // Null target and arguments suit a static constructor, which takes neither. The loop
            // stops after the first match.
            method->invoker(method, nullptr, nullptr);
            break;
        }
}

void* kavrin_class_get_static_data(Class* klass)
{
    if (!klass)
        return nullptr;
    // Returns at once when called from the class's own static constructor, which can therefore
    // reach the block it is filling.
    kavrin_runtime_class_init(klass);
    return klass->staticData;
}

// ---- Fields ---------------------------------------------------------------------------------

void kavrin_field_get_value(Object* object, Field* field, void* value)
{
    if (!object || !field || !value || field->IsStatic())
        return;
    // The offset counts from the start of the object, header included. value must have room for
    // the field's size; for a reference field that is the pointer itself. Unsuitable arguments
    // leave value untouched.
    std::memcpy(value, reinterpret_cast<char*>(object) + field->offset, FieldSize(field));
}

void kavrin_field_set_value(Object* object, Field* field, const void* value)
{
    if (!object || !field || !value || field->IsStatic())
        return;
    std::memcpy(reinterpret_cast<char*>(object) + field->offset, value, FieldSize(field));
}

void kavrin_field_static_get_value(Field* field, void* value)
{
    if (!field || !value || !field->IsStatic())
        return;
    if (field->hasLiteral)
    {
        size_t size = FieldSize(field);
        // A literal is copied from the metadata, without touching the static block or initializing
        // the class. A four-byte field takes the first four bytes of literal, the low half on a
        // little-endian machine; at most eight are copied.
        std::memcpy(value, &field->literal, size < sizeof(int64_t) ? size : sizeof(int64_t));
        return;
    }
    void* data = kavrin_class_get_static_data(field->parent);
    if (data)
        std::memcpy(value, static_cast<char*>(data) + field->offset, FieldSize(field));
}

void kavrin_field_static_set_value(Field* field, const void* value)
{
    // Literals are constants with no place in the static block, so an attempt to set one is
    // ignored.
    if (!field || !value || !field->IsStatic() || field->hasLiteral)
        return;
    // Initializing before the write matters: a static constructor that ran later could overwrite
    // the value stored here.
    void* data = kavrin_class_get_static_data(field->parent);
    if (data)
        std::memcpy(static_cast<char*>(data) + field->offset, value, FieldSize(field));
}
