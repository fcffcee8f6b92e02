/*
 * Replaces the GL entry points in a table with typed thunks that report to the active counter and
 * then decide whether the driver is called. A thunk counts first, answers zero when forwarding is
 * off, and otherwise forwards, with two entries treated specially: glGetError can return an
 * injected or queued code, and glGetString an overriding string. Arguments are packed into a log
 * record when recording or an observer asks for them. The thunks are plain functions without
 * state, so they reach the counter through the static active pointer, which has to be set while
 * the table is wrapped.
 */
#include "Runtime/GfxDevice/opengles/CallCounterGLES.h"

#include <cstring>
#include <type_traits>

CallCounterGLES* CallCounterGLES::s_Active = nullptr;

namespace
{
template <typename T>
uint64_t CallArgumentGLES(T value)
{
    // Every argument kind is folded into one 64-bit slot: float 1.0f is kept as 0x3F800000, a
    // signed -1 becomes all ones, and an unsigned 0xFFFFFFFF keeps zeroes in its upper half.
    if constexpr (std::is_pointer_v<T>)
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    else if constexpr (std::is_same_v<T, float>)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }
    else if constexpr (std::is_floating_point_v<T>)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        return bits;
    }
    else
        return static_cast<uint64_t>(static_cast<int64_t>(value));
}

template <int Index, typename F>
struct CountingThunkGLES;

template <int Index, typename R, typename... A>
struct CountingThunkGLES<Index, R (*)(A...)>
{
    static R Call(A... args)
    {
        CallCounterGLES* counter = CallCounterGLES::Active();
        counter->OnCall(Index);
        // Returns before the argument log, the overrides and the injected errors are looked at, so
        // a pending error stays pending while forwarding is off.
        if (!counter->IsForwarding())
        {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        auto real = reinterpret_cast<R (*)(A...)>(counter->Real(Index));
        if (counter->WantsArguments())
        {
            LoggedCallGLES call;
            // The fold below runs left to right, so args[0] is the first parameter; parameters
            // past kMaxArgs are left out of the log but still forwarded.
            call.index = Index;
            ((call.count < LoggedCallGLES::kMaxArgs ? void(call.args[call.count++] = CallArgumentGLES(args)) : void()), ...);
            if constexpr (std::is_void_v<R>)
            {
                real(args...);
                counter->OnArguments(call);
                return;
            }
            else
            {
                R result;
                if constexpr (Index == kGLESEntry_glGetError)
                {
                    const uint32_t injected = counter->TakeInjectedError();
                    result = injected != 0 ? static_cast<R>(injected) : real(args...);
                }
                else if constexpr (Index == kGLESEntry_glGetString)
                {
                    // Compiled for glGetString alone, whose one argument expands to the single
                    // parameter of StringOverride; a plain if would break the other signatures.
                    const unsigned char* fake = counter->StringOverride(static_cast<uint32_t>(args)...);
                    result = fake != nullptr ? fake : real(args...);
                }
                else
                    result = real(args...);
                // A substituted value is logged like a real one, so the observer sees what the
                // caller sees.
                call.result = CallArgumentGLES(result);
                counter->OnArguments(call);
                return result;
            }
        }
        if constexpr (Index == kGLESEntry_glGetString)
        {
            if (const unsigned char* fake = counter->StringOverride(static_cast<uint32_t>(args)...))
                return fake;
        }
        if constexpr (Index == kGLESEntry_glGetError)
        {
            // An injected error comes first; the driver's own errors stay queued behind it.
            if (uint32_t injected = counter->TakeInjectedError())
                return static_cast<R>(injected);
        }
        return real(args...);
    }
};

struct CountingThunkTableGLES
{
    void* thunks[kGLESEntryCount];
    CountingThunkTableGLES()
    {
#define ZOLVA_GLES_THUNK(name) thunks[kGLESEntry_##name] = reinterpret_cast<void*>(&CountingThunkGLES<kGLESEntry_##name, decltype(&::name)>::Call);
        ZOLVA_GLES_CORE_FUNCTIONS(ZOLVA_GLES_THUNK)
#define ZOLVA_GLES_TYPED_THUNK(name, type) thunks[kGLESEntry_##name] = reinterpret_cast<void*>(&CountingThunkGLES<kGLESEntry_##name, type>::Call);
        ZOLVA_GLES_TYPED_FUNCTIONS(ZOLVA_GLES_TYPED_THUNK)
        ZOLVA_GLES_EXTENSION_FUNCTIONS(ZOLVA_GLES_THUNK)
#undef ZOLVA_GLES_THUNK
#undef ZOLVA_GLES_TYPED_THUNK
    }
};
}

CallCounterGLES::CallCounterGLES(GLESEntryPoints& table) : m_Table(table), m_Real(table)
{
    // Built on first use and shared by later counters, since the thunks hold nothing of a
    // particular counter.
    static const CountingThunkTableGLES thunks;
    s_Active = this;
    // m_Real was copied before this loop, so it holds the pointers from before the wrapping. Empty
    // slots stay null, which keeps a missing function recognisable.
    for (int i = 0; i < kGLESEntryCount; ++i)
        if (m_Real.Slot(i) != nullptr)
            m_Table.Slot(i) = thunks.thunks[i];
}

CallCounterGLES::~CallCounterGLES()
{
    m_Table = m_Real;
    if (s_Active == this)
        s_Active = nullptr;
}

uint64_t CallCounterGLES::Count(const char* name) const
{
    // An unknown name gives 0, the same answer as a known function that was not called.
    const int index = FindGLESEntryIndex(name);
    return index < 0 ? 0 : m_Counts[index];
}

uint64_t CallCounterGLES::Total() const
{
    uint64_t total = 0;
    for (uint64_t c : m_Counts)
        total += c;
    return total;
}

uint64_t CallCounterGLES::TotalExcludingErrorChecks() const
{
    return Total() - m_Counts[kGLESEntry_glGetError];
}

void CallCounterGLES::Reset()
{
    // Injected and queued errors, string overrides and the recording switches are left as they
    // are.
    std::memset(m_Counts, 0, sizeof(m_Counts));
    m_Log.clear();
    m_ArgLog.clear();
}

void CallCounterGLES::OnArguments(const LoggedCallGLES& call)
{
    if (m_RecordingArgs)
        m_ArgLog.push_back(call);
    if (m_Observer)
        m_Observer(call);
}

std::vector<std::string> CallCounterGLES::GetLogNames() const
{
    std::vector<std::string> names;
    names.reserve(m_Log.size());
    for (int i : m_Log)
        names.push_back(GetGLESEntryName(i));
    return names;
}

bool CallCounterGLES::InjectErrorAfter(const char* name, uint32_t error)
{
    const int index = FindGLESEntryIndex(name);
    if (index < 0)
        return false;
    m_InjectAt = index;
    m_InjectError = error;
    return true;
}

void CallCounterGLES::OnCall(int index)
{
    ++m_Counts[index];
    if (m_Recording)
        m_Log.push_back(index);
    // Armed for a single call. The error is set before the function is forwarded and waits for the
    // next glGetError; if glGetError is itself the armed entry, that same call returns it.
    if (index == m_InjectAt)
    {
        m_PendingError = m_InjectError;
        m_InjectAt = -1;
    }
}

uint32_t CallCounterGLES::TakeInjectedError()
{
    if (m_PendingError != 0)
    {
        const uint32_t e = m_PendingError;
        m_PendingError = 0;
        return e;
    }
    // A queued 0 is used up and counts as no error, so the thunk then asks the driver.
    if (m_QueuedErrorsRead < m_QueuedErrors.size())
        return m_QueuedErrors[m_QueuedErrorsRead++];
    return 0;
}

void CallCounterGLES::QueueErrors(const std::vector<uint32_t>& errors)
{
    // Drops the codes already read so the position can restart at 0: with three queued and two
    // read, adding two leaves three to read.
    m_QueuedErrors.erase(m_QueuedErrors.begin(), m_QueuedErrors.begin() + static_cast<long>(m_QueuedErrorsRead));
    m_QueuedErrorsRead = 0;
    m_QueuedErrors.insert(m_QueuedErrors.end(), errors.begin(), errors.end());
}

void CallCounterGLES::OverrideString(uint32_t name, const char* value)
{
    // Removing before adding keeps at most one entry per name, so the lookup can stop at its first
    // match.
    for (auto it = m_Strings.begin(); it != m_Strings.end(); ++it)
        if (it->first == name)
        {
            m_Strings.erase(it);
            break;
        }
    if (value != nullptr)
        m_Strings.emplace_back(name, value);
}

const unsigned char* CallCounterGLES::StringOverride(uint32_t name) const
{
    // The pointer leads into the stored string, so a later OverrideString can invalidate it.
    for (const auto& s : m_Strings)
        if (s.first == name)
            return reinterpret_cast<const unsigned char*>(s.second.c_str());
    return nullptr;
}
