/*
 * Opens shared libraries with dlopen, resolves named symbols from them, and makes each
 * RuntimeLibrarySet do so once. The set moves from idle to opening to done under its mutex.
 * Whichever of Preload and Load takes it out of idle gets Run called, on a new thread or on its
 * own, while other loaders wait on the condition variable. Once done, success and failure are both
 * final.
 */
#include "Platform/RuntimeLibraries/RuntimeLibrary.h"

#include <dlfcn.h>

#include <system_error>
#include <thread>
#include <vector>

namespace zolva
{
    bool OpenRuntimeLibraries(const char* const* sonames, const RuntimeSymbol* symbols, size_t count, std::string& error)
    {
        for (size_t i = 0; i < count; ++i)
            *symbols[i].slot = nullptr;
        std::vector<void*> handles;
        for (const char* const* name = sonames; *name != nullptr; ++name)
        {
            // Lazy: a function's binding waits for its first call, which keeps the loader's lock
            // (which every thread start also takes) held for less time.
            void* handle = dlopen(*name, RTLD_LAZY | RTLD_LOCAL);
            if (handle == nullptr)
            {
                const char* reason = dlerror();
                error = std::string("the library ") + *name + " cannot be opened: " + (reason ? reason : "unknown reason");
                return false;
            }
            handles.push_back(handle);
        }
        // Addresses collect here first, so a symbol missing late in the list leaves the caller's
        // slots null and not half filled.
        std::vector<void*> found(count, nullptr);
        for (size_t i = 0; i < count; ++i)
        {
            // The first library in list order that has the name wins.
            for (void* handle : handles)
                if ((found[i] = dlsym(handle, symbols[i].name)) != nullptr)
                    break;
            if (found[i] == nullptr)
            {
                error = std::string("the symbol ") + symbols[i].name + " is in none of the libraries";
                for (const char* const* name = sonames; *name != nullptr; ++name)
                    error += std::string(name == sonames ? " (" : ", ") + *name;
                error += ")";
                return false;
            }
        }
        for (size_t i = 0; i < count; ++i)
            *symbols[i].slot = found[i];
        return true;
    }

    void RuntimeLibrarySet::Run()
    {
        std::string error;
        // The lock is not held while opening, so other threads can still enter Load and wait
        // there.
        const bool usable = m_Open(error);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Usable = usable;
        if (!usable)
            m_Error.swap(error);
        m_State = State::kDone;
        m_Done.notify_all();
    }

    void RuntimeLibrarySet::Preload()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_State != State::kIdle)
            return;
        m_State = State::kOpening;
        try
        {
            // Joined, not detached: a detached thread's last frees would race the process's
            // teardown of the memory they go back to.
            m_Preload = std::thread([this] { Run(); });
        }
        catch (const std::system_error&)
        {
            // No thread to spare: the first user opens the set itself.
            m_State = State::kIdle;
        }
    }

    void RuntimeLibrarySet::FinishPreload()
    {
        std::thread preload;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            preload.swap(m_Preload);
        }
        // Joining happens outside the lock because Run needs that mutex to finish; holding it here
        // would deadlock. After the swap, a second call finds no thread and returns.
        if (preload.joinable())
            preload.join();
    }

    bool RuntimeLibrarySet::Load(std::string* error)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (m_State == State::kIdle)
        {
            // Claimed before the lock is dropped, so a thread arriving during Run waits and does
            // not open the set again.
            m_State = State::kOpening;
            lock.unlock();
            Run();
            lock.lock();
        }
        // The thread that ran the opening passes straight through; the predicate also guards
        // against spurious wake-ups.
        m_Done.wait(lock, [this] { return m_State == State::kDone; });
        if (error != nullptr)
            *error = m_Error;
        return m_Usable;
    }
}
