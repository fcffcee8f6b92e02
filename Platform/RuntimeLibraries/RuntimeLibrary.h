#pragma once
// Shared libraries the engine opens when it first needs them instead of linking them: opened
// private (RTLD_LOCAL), their symbols stay out of the process's global lookup scope, which every
// later library load (the GL driver's compiler among them) searches symbol by symbol. A library
// with a large dependency tree (FFmpeg's codecs, SDL's window and sound systems) linked into the
// program made each of those lookups walk over a hundred more objects.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace zolva
{
    // One symbol to resolve: its name and where its address goes.
    struct RuntimeSymbol
    {
        const char* name;
        void** slot;
    };

    // Opens every library of `sonames` (null-terminated list, in dependency order) and fills
    // every slot from them. On failure returns false, leaves the slots null and says which
    // library or symbol is missing in `error`. The libraries stay open for the process.
    bool OpenRuntimeLibraries(const char* const* sonames, const RuntimeSymbol* symbols, size_t count, std::string& error);

    // A library set that is opened once, either by its first user or ahead of it on a thread of
    // its own (Preload), so that the opening overlaps the start-up work before the first user.
    class RuntimeLibrarySet
    {
    public:
        using OpenFunction = bool (*)(std::string& error);
        explicit RuntimeLibrarySet(OpenFunction open) : m_Open(open) {}
        ~RuntimeLibrarySet() { FinishPreload(); }

        // Starts the opening on a thread of its own unless it has started already.
        void Preload();
        // Waits for the preload's thread to end (nothing when none runs).
        void FinishPreload();
        // Opens the set (or waits for the preload); true when it is usable, else the reason.
        bool Load(std::string* error = nullptr);

    private:
        enum class State { kIdle, kOpening, kDone };
        void Run();

        OpenFunction m_Open;
        std::mutex m_Mutex;
        std::condition_variable m_Done;
        State m_State = State::kIdle;
        bool m_Usable = false;
        std::string m_Error;
        std::thread m_Preload;
    };
}
