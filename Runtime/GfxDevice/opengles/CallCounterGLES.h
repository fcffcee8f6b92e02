#pragma once

// A decorator of the entry-point table: every slot is replaced by a thunk that counts the call,
// optionally records its name in order, forwards to the real function and can make a chosen
// function raise a GL error (reported by the next glGetError). Tests use it to count GL calls
// instead of inspecting the back end's internals; benchmarks leave it out.

#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One call with its arguments as the thunk saw them: integers and enums sign-extended, pointers
// as addresses, floats as their 32-bit patterns (ArgFloat reads them back); result is the return
// value the same way (0 for void functions).
struct LoggedCallGLES
{
    static constexpr int kMaxArgs = 15;
    int index = -1;
    int count = 0;
    uint64_t args[kMaxArgs] = {};
    uint64_t result = 0;

    int Int(int i) const { return static_cast<int>(static_cast<int64_t>(args[i])); }
    uint32_t Uint(int i) const { return static_cast<uint32_t>(args[i]); }
    const void* Ptr(int i) const { return reinterpret_cast<const void*>(static_cast<uintptr_t>(args[i])); }
    float ArgFloat(int i) const
    {
        const uint32_t bits = static_cast<uint32_t>(args[i]);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

class CallCounterGLES
{
public:
    // Wraps table in place; the real pointers are kept and restored by the destructor.
    explicit CallCounterGLES(GLESEntryPoints& table);
    ~CallCounterGLES();

    CallCounterGLES(const CallCounterGLES&) = delete;
    CallCounterGLES& operator=(const CallCounterGLES&) = delete;

    uint64_t Count(int index) const { return m_Counts[index]; }
    uint64_t Count(const char* name) const;
    uint64_t Total() const;
    // Every counted call, glGetError excluded.
    uint64_t TotalExcludingErrorChecks() const;
    void Reset();

    // Records the name of every call from now on (cleared by Reset).
    void SetRecording(bool record) { m_Recording = record; }
    const std::vector<int>& GetLog() const { return m_Log; }
    std::vector<std::string> GetLogNames() const;

    // Records every call with its arguments from now on (cleared by Reset).
    void SetArgumentRecording(bool record) { m_RecordingArgs = record; }
    const std::vector<LoggedCallGLES>& GetArgumentLog() const { return m_ArgLog; }
    // Called after each forwarded call with its arguments and result, while the data its
    // pointers name is still the caller's (uploads can be hashed, reads seen as written).
    void SetObserver(std::function<void(const LoggedCallGLES&)> observer) { m_Observer = std::move(observer); }

    // Off: calls are counted but never reach the driver (every function returns zero): a null GL
    // for measuring the back end's own cost.
    void SetForwarding(bool forward) { m_Forward = forward; }
    bool IsForwarding() const { return m_Forward; }

    // glGetString(name) answers value instead of the driver's string (a fake renderer or vendor
    // for the vendor-workaround table); null removes the override. Only glGetString is affected.
    void OverrideString(uint32_t name, const char* value);
    const unsigned char* StringOverride(uint32_t name) const;

    // The next call of the named function raises error (GL_INVALID_ENUM ...) after running.
    bool InjectErrorAfter(const char* name, uint32_t error);
    uint32_t PendingInjectedError() const { return m_PendingError; }
    // glGetError answers these codes in order (after an injected one) before the driver's own:
    // a driver keeps one flag per error, so a long queue can only be made this way.
    void QueueErrors(const std::vector<uint32_t>& errors);
    size_t QueuedErrorsLeft() const { return m_QueuedErrors.size() - m_QueuedErrorsRead; }

    // The active counter (one at a time).
    static CallCounterGLES* Active() { return s_Active; }

    // Used by the thunks.
    void* Real(int index) const { return m_Real.Slot(index); }
    void OnCall(int index);
    uint32_t TakeInjectedError();
    bool WantsArguments() const { return m_RecordingArgs || m_Observer != nullptr; }
    void OnArguments(const LoggedCallGLES& call);

private:
    static CallCounterGLES* s_Active;
    GLESEntryPoints& m_Table;
    GLESEntryPoints m_Real;
    uint64_t m_Counts[kGLESEntryCount] = {};
    std::vector<int> m_Log;
    std::vector<LoggedCallGLES> m_ArgLog;
    std::function<void(const LoggedCallGLES&)> m_Observer;
    bool m_Recording = false;
    bool m_RecordingArgs = false;
    bool m_Forward = true;
    int m_InjectAt = -1;
    uint32_t m_InjectError = 0;
    uint32_t m_PendingError = 0;
    std::vector<uint32_t> m_QueuedErrors;
    size_t m_QueuedErrorsRead = 0;
    std::vector<std::pair<uint32_t, std::string>> m_Strings;
};
