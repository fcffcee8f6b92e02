#pragma once

// Fixed-capacity list of callbacks for engine-wide events (log messages, low memory, scene
// loading ...). Entries are called in registration order; an entry removed while the array is
// being invoked is only cleared, and the array is compacted once the invocation ends, so the
// entries still to be called do not shift. Not locked: register and invoke one array on one
// thread, or under its owner's lock.

#include <cstdint>

enum { kMaxCallback = 128 };

class CallbackArrayBase
{
public:
    typedef void (*GenericFunction)();

    struct Entry
    {
        GenericFunction function = nullptr;
        const void* userData = nullptr;
        bool hasUserData = false;
    };

    constexpr CallbackArrayBase() : m_Callbacks(), m_NumRegistered(0), m_CurrentlyInvoking(nullptr), m_NeedsCompaction(false) {}

    int GetNumRegistered() const { return m_NumRegistered; }
    const Entry& GetEntry(int index) const { return m_Callbacks[index]; }
    bool IsInvoking() const { return m_CurrentlyInvoking == this; }
    bool NeedsCompaction() const { return m_NeedsCompaction; }

    // Removes the entries cleared during an invocation (nothing when none was).
    void CompactAfterInvoke();
    // Removes one entry, moving the later ones down.
    void RemoveAt(int index);
    // Removes every entry.
    void Clear();

protected:
    // The plain function is stored without user data when given, else the function taking
    // user data is stored with it. A full array logs an error and registers nothing.
    bool RegisterEntry(GenericFunction plain, GenericFunction withUserData, const void* userData);
    // Clears the entry with this function and user data.
    bool UnregisterEntry(GenericFunction function, const void* userData);
    bool FindEntry(GenericFunction function, const void* userData) const;

    // Marks the array as being invoked; returns whether this is the outermost invocation.
    bool BeginInvoke()
    {
        if (m_CurrentlyInvoking == this)
            return false;
        m_CurrentlyInvoking = this;
        return true;
    }
    void EndInvoke(bool outermost)
    {
        if (!outermost)
            return;
        CompactAfterInvoke();
        m_CurrentlyInvoking = nullptr;
    }

    Entry m_Callbacks[kMaxCallback];
    int32_t m_NumRegistered;
    const void* m_CurrentlyInvoking;
    bool m_NeedsCompaction;
};

// A callback array whose functions take Args (after the user data for entries that have it).
template<typename... Args>
class CallbackArrayN : public CallbackArrayBase
{
public:
    typedef void (*CallbackFunction)(Args...);
    typedef void (*CallbackFunctionWithUserData)(const void* userData, Args...);

    constexpr CallbackArrayN() {}

    bool Register(CallbackFunction function, CallbackFunctionWithUserData functionWithUserData = nullptr, const void* userData = nullptr)
    {
        return RegisterEntry(reinterpret_cast<GenericFunction>(function), reinterpret_cast<GenericFunction>(functionWithUserData), userData);
    }

    bool Register(CallbackFunctionWithUserData functionWithUserData, const void* userData)
    {
        return RegisterEntry(nullptr, reinterpret_cast<GenericFunction>(functionWithUserData), userData);
    }

    bool Unregister(CallbackFunction function, const void* userData = nullptr)
    {
        return UnregisterEntry(reinterpret_cast<GenericFunction>(function), userData);
    }

    bool Unregister(CallbackFunctionWithUserData function, const void* userData)
    {
        return UnregisterEntry(reinterpret_cast<GenericFunction>(function), userData);
    }

    bool IsRegistered(CallbackFunction function, const void* userData = nullptr) const
    {
        return FindEntry(reinterpret_cast<GenericFunction>(function), userData);
    }

    bool IsRegistered(CallbackFunctionWithUserData function, const void* userData) const
    {
        return FindEntry(reinterpret_cast<GenericFunction>(function), userData);
    }

    void Invoke(Args... args)
    {
        bool outermost = BeginInvoke();
        // The count is read on every step: entries registered by a callback are called too.
        for (int i = 0; i < m_NumRegistered; ++i)
        {
            const Entry& entry = m_Callbacks[i];
            if (entry.function == nullptr)
                continue;
            if (entry.hasUserData)
                reinterpret_cast<CallbackFunctionWithUserData>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<CallbackFunction>(entry.function)(args...);
        }
        EndInvoke(outermost);
    }
};

typedef CallbackArrayN<> CallbackArray;
template<typename A> using CallbackArray1 = CallbackArrayN<A>;
template<typename A, typename B> using CallbackArray2 = CallbackArrayN<A, B>;
template<typename A, typename B, typename C> using CallbackArray3 = CallbackArrayN<A, B, C>;
template<typename A, typename B, typename C, typename D> using CallbackArray4 = CallbackArrayN<A, B, C, D>;
