#pragma once

#include <pthread.h>

// A pointer-sized value per thread, on a platform thread-local key.
class PlatformThreadSpecificValue
{
public:
    PlatformThreadSpecificValue();
    ~PlatformThreadSpecificValue();

    PlatformThreadSpecificValue(const PlatformThreadSpecificValue&) = delete;
    PlatformThreadSpecificValue& operator=(const PlatformThreadSpecificValue&) = delete;

    void* GetValue() const { return m_Valid ? pthread_getspecific(m_Key) : nullptr; }
    void SetValue(void* value)
    {
        if (m_Valid)
            pthread_setspecific(m_Key, value);
    }

    // Deletes the key and creates a new one, which drops every thread's value.
    void Recreate();

private:
    pthread_key_t m_Key;
    bool m_Valid;
};

// Typed form: a pointer to T per thread (null until the thread sets one).
template<class T>
class ThreadSpecificValue
{
public:
    T* Get() const { return static_cast<T*>(m_Value.GetValue()); }
    void Set(T* value) { m_Value.SetValue(value); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    ThreadSpecificValue& operator=(T* value)
    {
        Set(value);
        return *this;
    }
    void Recreate() { m_Value.Recreate(); }

private:
    PlatformThreadSpecificValue m_Value;
};
