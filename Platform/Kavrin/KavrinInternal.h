#pragma once

// Records behind the runtime's handles. Only the runtime's own sources include this.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinClassChain.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"

// Threads register with the collector explicitly (kavrin_thread_attach); no pthread redirects.
#ifndef GC_THREADS
#define GC_THREADS
#endif
#ifndef GC_NO_THREAD_REDIRECTS
#define GC_NO_THREAD_REDIRECTS
#endif
#include <gc/gc.h>

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kavrin
{
struct CustomAttribute
{
    Class* klass = nullptr;
    std::vector<std::string> arguments;
};

struct Type
{
    uint8_t kind = 0;           // ECMA-335 element type
    bool byref = false;
    uint16_t genericIndex = 0;  // for Var / MVar
    Class* klass = nullptr;     // the class this type denotes (null for generic parameters)
    std::string paramName;      // for Var / MVar
    std::atomic<Object*> systemType{nullptr};
};

struct Param
{
    std::string name;
    Type* type = nullptr;
};

struct Method
{
    std::string name;
    Class* klass = nullptr;
    std::vector<Param> params;
    Type* returnType = nullptr;
    uint32_t flags = 0;
    int32_t slot = -1;              // vtable slot of virtual methods
    bool isGenericDefinition = false;
    bool isInflated = false;
    InvokerFn invoker = nullptr;
    CallFn call = nullptr;
    void* pointer = nullptr;
    std::vector<CustomAttribute> attributes;

    bool IsStatic() const { return (flags & kMethodAttrStatic) != 0; }
    bool IsVirtual() const { return (flags & kMethodAttrVirtual) != 0; }
};

struct Field
{
    std::string name;
    Type* type = nullptr;
    Class* parent = nullptr;
    int32_t offset = 0;
    uint32_t flags = 0;
    bool hasLiteral = false;
    int64_t literal = 0;
    std::vector<CustomAttribute> attributes;

    bool IsStatic() const { return (flags & kFieldAttrStatic) != 0; }
};

enum ClassKindBits : uint32_t
{
    kClassValueType = 1u << 0,
    kClassEnum = 1u << 1,
    kClassInterface = 1u << 2,
    kClassGenericDefinition = 1u << 3,
    kClassInflated = 1u << 4,
    kClassArray = 1u << 5,
    kClassString = 1u << 6,
    kClassHasRefs = 1u << 7,        // instances hold references the collector must scan
    kClassHasLayout = 1u << 8,
};

// The chain comes first (KavrinClassChain.h reads it through the class handle).
struct Class : ClassChain
{
    std::string name;
    std::string nameSpace;
    std::string fullName;
    Image* image = nullptr;
    Class* parent = nullptr;
    Class* declaringClass = nullptr;
    Class* elementClass = nullptr;
    int rank = 0;
    Class* genericDefinition = nullptr;
    std::vector<Class*> genericArguments;
    std::vector<Type*> genericParamTypes;

    uint32_t flags = 0;             // TypeAttributes
    uint32_t kind = 0;              // ClassKindBits
    int32_t instanceSize = 0;
    int32_t valueSize = 0;
    int32_t staticsSize = 0;
    void* staticData = nullptr;     // uncollectable block

    Type byvalType;
    Type byrefType;
    Type* enumBaseType = nullptr;

    std::vector<Method*> methods;
    std::vector<Field*> fields;
    std::vector<Class*> nested;
    std::vector<Class*> interfaces;         // declared
    std::vector<Class*> allInterfaces;      // declared, inherited and implied
    std::vector<CustomAttribute> attributes;
    std::vector<Method*> vtable;
    Method* finalizer = nullptr;            // the override of object.Finalize, if any
    std::vector<std::pair<const Method*, Method*>> interfaceImpls;
    std::vector<uint32_t> refOffsets;       // instance references, from the object start
    std::vector<uint32_t> staticRefOffsets; // references in the static block
    std::vector<Class*> supertypes;         // supertypes[depth of C] == C for every base C; chainTypes
                                            // and chainCount mirror it, depth is the chain's

    std::atomic<int> initState{0};          // 0 not run, 1 running, 2 done
    std::atomic<std::thread::id> initThread{};
    std::atomic<Class*> arrayClass{nullptr};    // rank-1 array of this class
    ClassRef* ref = nullptr;
    ClassDesc* desc = nullptr;
    int buildState = 0;                     // 0 created, 1 linking, 2 linked

    bool Is(uint32_t bits) const { return (kind & bits) != 0; }
};

struct Assembly
{
    Image* image = nullptr;
};

// A class name with its hash computed once: a lookup that tries several images' maps hashes the
// name once, not once per map. The maps hash every key as its text.
struct PrehashedName
{
    std::string_view text;
    size_t hash;
    explicit PrehashedName(std::string_view name) : text(name), hash(std::hash<std::string_view>{}(name)) {}
};

struct ClassNameHash
{
    using is_transparent = void;
    size_t operator()(const std::string& name) const { return std::hash<std::string_view>{}(name); }
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    size_t operator()(const char* name) const { return std::hash<std::string_view>{}(name); }
    size_t operator()(const PrehashedName& name) const { return name.hash; }
};

struct ClassNameEqual
{
    using is_transparent = void;
    static std::string_view TextOf(const std::string& name) { return name; }
    static std::string_view TextOf(std::string_view name) { return name; }
    static std::string_view TextOf(const char* name) { return name; }
    static std::string_view TextOf(const PrehashedName& name) { return name.text; }
    template<typename A, typename B>
    bool operator()(const A& a, const B& b) const { return TextOf(a) == TextOf(b); }
};

struct Image
{
    std::string name;       // without ".dll"
    std::string fileName;   // with ".dll"
    Assembly assembly;
    std::vector<Class*> classes;
    std::unordered_map<std::string, Class*, ClassNameHash, ClassNameEqual> byFullName;
    // The type parameters of its generic methods: a signature refers to them, the methods keep no
    // list of their own, and they live as long as the metadata.
    std::vector<Type*> methodTypeParams;
};

struct Domain
{
    std::string name;
    std::string baseDirectory;
    std::string configFile;
};

struct Thread
{
    std::thread::id id;
    Domain* domain = nullptr;
    bool ownsRegistration = false;  // registered with the collector by us (not the main thread)
};

// What a registration block described, kept until the class is built. Member texts are views:
// of the program's literals (what the registration macros pass) or of copies the class keeps.
struct FieldDesc
{
    std::string_view name;
    std::string_view decl;
    size_t offset = 0;
    size_t size = 0;
    ParamShape shape{ParamKind::Void, 0};   // of the C++ member
    bool isStatic = false;
    bool hasSize = true;
    bool isLiteral = false;
    int64_t literal = 0;
};

struct MethodDesc
{
    std::string_view decl;
    bool hasBinding = false;
    MethodBinding binding{};
};

struct ClassDesc
{
    std::string assembly;
    std::string decl;
    size_t cppSize = 0;
    size_t cppAlign = 1;
    bool hasLayout = false;
    const void* cppKey = nullptr;   // the layout type's key (kTypeKey)
    size_t staticsSize = 0;
    size_t staticsAlign = 1;
    std::vector<FieldDesc> fields;
    std::vector<MethodDesc> methods;
    std::vector<std::unique_ptr<char[]>> memberTexts;   // the copied ones
    ClassRef* ref = nullptr;
};

// Well-known classes of the base class library, filled when it is built.
struct Corlib
{
    Image* image = nullptr;
    Class* object = nullptr;
    Class* valueType = nullptr;
    Class* enumClass = nullptr;
    Class* string = nullptr;
    Class* array = nullptr;
    Class* type = nullptr;
    Class* runtimeType = nullptr;
    Class* voidClass = nullptr;
    Class* boolean = nullptr;
    Class* int32 = nullptr;
    Class* attribute = nullptr;
    Class* exception = nullptr;
    Class* argumentException = nullptr;
    Class* argumentNullException = nullptr;
    Class* argumentOutOfRangeException = nullptr;
    Class* nullReferenceException = nullptr;
    Class* invalidOperationException = nullptr;
    Class* invalidCastException = nullptr;
    Class* indexOutOfRangeException = nullptr;
    Class* outOfMemoryException = nullptr;
    Class* overflowException = nullptr;
    Class* missingMethodException = nullptr;
    Class* targetInvocationException = nullptr;
};

extern Corlib g_corlib;

// Managed layouts of the base class library types the runtime itself touches.
using ExceptionObject = corlib::Exception;
using ArgumentExceptionObject = corlib::ArgumentException;
using TypeObject = corlib::TypeObject;

// Runtime internals shared between the runtime's sources.
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void GcInitOnce();
// Logs the collector's warnings kept since the last call (the collector reports them while holding
// its allocation lock); call with that lock free, as after an allocation returns.
extern std::atomic<bool> g_collectorWarningsPending;
void LogKeptCollectorWarnings();
inline void LogPendingCollectorWarnings()
{
    if (g_collectorWarningsPending.load(std::memory_order_acquire))
        LogKeptCollectorWarnings();
}
void EnsureThreadAttached();

// Held around every call into the collector that may take its allocation lock (allocations, frees,
// collections, thread registration, links, finalizer registration and runs, statistics).
// Under ThreadSanitizer a thread blocked in pthread_mutex_lock runs no asynchronous signal's
// handler until it owns the mutex. A collection holds the allocation lock while it stops the other
// threads with a signal, so an attached thread waiting for that lock would never answer it ("Signals
// delivery fails constantly"). In that build the entry is one lock of ours, waited for in an
// intercepted sleep where pending signals run; it nests on a thread. In other builds it is empty.
class CollectorEntry
{
public:
    CollectorEntry();
    ~CollectorEntry();
    CollectorEntry(const CollectorEntry&) = delete;
    CollectorEntry& operator=(const CollectorEntry&) = delete;
};

// Lets go of the calling thread's entry for a scope and takes it again after: for script code
// the collector calls (finalizers), which may wait for locks whose holders wait for the entry.
class CollectorEntryPause
{
public:
    CollectorEntryPause();
    ~CollectorEntryPause();
    CollectorEntryPause(const CollectorEntryPause&) = delete;
    CollectorEntryPause& operator=(const CollectorEntryPause&) = delete;

private:
    int m_Depth = 0;
};

#if !defined(__SANITIZE_THREAD__)
inline CollectorEntry::CollectorEntry() {}
inline CollectorEntry::~CollectorEntry() {}
inline CollectorEntryPause::CollectorEntryPause() { (void)m_Depth; }
inline CollectorEntryPause::~CollectorEntryPause() {}
#endif

extern thread_local Thread* t_currentThread;
extern thread_local uint64_t t_managedAllocations;   // KavrinAllocationCount.cpp

std::mutex& MetadataMutex();
Image* FindImage(const char* name);
Image* GetOrCreateImage(const std::string& fileName);
const std::vector<Image*>& AllImages();
std::string TypeName(const Type* type);
bool IsReferenceType(const Type* type);
bool SameSignature(const Method* a, const Method* b);
Class* ArrayClassOf(Class* element, int rank);
void BuildPendingClasses(int* errorCount);
// Whether the parameter list written in a binding text ("Ns.C::M(System.String,System.Double)")
// agrees with the C++ signature the calling site gives it: as many parameters (one more in C++
// for an instance binding's receiver) and each written type taking the C++ parameter's shape. A
// text without a list has nothing to check. Takes the metadata lock.
bool BindingTextAgrees(const char* text, const ParamShape* params, uint32_t paramCount, std::string* why);
// Whether a registered native of that C++ signature takes the classes the binding text names:
// the text's class (for an instance binding's receiver) and every written reference type must be
// a class the native's C++ pointer may point at. Types the program does not register, values and
// C++ `Object*` parameters pass. Takes the metadata lock.
bool NativeTakesBindingTextClasses(const char* text, const ParamShape* params, uint32_t paramCount, std::string* why);

// Registers a new object of a class with a finalizer for finalization.
void RegisterFinalizer(Object* object);

// Allocation without metadata checks; raises OutOfMemoryException on failure.
Object* AllocateObject(Class* klass, size_t size, bool scanned);
String* NewStringUtf16(const char16_t* chars, size_t length);
String* NewStringUtf8(const char* text, size_t length);
std::string ToUtf8(const String* string);
// Appends one code point (up to U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, uint32_t codePoint);
Object* NewException(Class* klass, const char* message);
[[noreturn]] void RaiseNew(Class* klass, const char* message);

// Per-thread script call stack, pushed by the invoke entry.
struct CallFrame
{
    explicit CallFrame(const Method* method);
    ~CallFrame();
};
std::string StackTraceText();
// The script method implemented by a C++ function (null when none).
const Method* MethodOfFunction(const void* function);

// Attribute checks shared by classes, methods and fields.
bool HasAttribute(const std::vector<CustomAttribute>& attributes, Class* attributeClass);
const char* AttributeArgument(const std::vector<CustomAttribute>& attributes, Class* attributeClass, int index);
}
