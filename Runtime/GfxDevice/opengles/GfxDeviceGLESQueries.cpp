// GPU timer queries of the OpenGL ES device.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <chrono>
#include <thread>

// Opens a GL_TIME_ELAPSED query and returns its name, or 0 when timing is unavailable or a query
// still runs. GL allows one active query per target, so m_RunningTimerQuery holds that one name,
// while m_TimerQueries keeps each name until DeleteTimerQueryGLES.
uint32_t GfxDeviceGLES::BeginTimerQueryGLES()
{
    if (!GetCaps().hasDisjointTimerQuery || m_Api.gl.glGetQueryObjectui64vEXT == nullptr)
    {
        ErrorString("BeginTimerQuery: GPU timer queries are not available on this device");
        return 0;
    }
    if (m_RunningTimerQuery != 0)
    {
        ErrorStringFormat("BeginTimerQuery: query %u is still running", m_RunningTimerQuery);
        return 0;
    }
    const GLESEntryPoints& gl = m_Api.gl;
    // Reading the disjoint flag clears it, so a result is judged only by what happens after Begin.
    GLint disjoint = 0;
    gl.glGetIntegerv(GL_GPU_DISJOINT_EXT, &disjoint);
    uint32_t query = 0;
    gl.glGenQueries(1, &query);
    gl.glBeginQuery(GL_TIME_ELAPSED_EXT, query);
    m_RunningTimerQuery = query;
    m_TimerQueries.push_back(query);
    return query;
}

void GfxDeviceGLES::EndTimerQueryGLES(uint32_t query)
{
    if (query == 0 || query != m_RunningTimerQuery)
    {
        ErrorStringFormat("EndTimerQuery: query %u is not running", query);
        return;
    }
    m_Api.gl.glEndQuery(GL_TIME_ELAPSED_EXT);
    m_RunningTimerQuery = 0;
}

// Polls until the result is there or the wait ends. Pending can be asked again later; *nanoseconds
// is written only for Ready.
GfxDeviceGLES::TimerQueryStatusGLES GfxDeviceGLES::GetTimerQueryResultGLES(uint32_t query, uint64_t* nanoseconds, double waitSeconds)
{
    if (query == 0 || query == m_RunningTimerQuery || std::find(m_TimerQueries.begin(), m_TimerQueries.end(), query) == m_TimerQueries.end())
    {
        ErrorStringFormat("GetTimerQueryResult: query %u is not a finished query of this device", query);
        return kTimerQueryInvalid;
    }
    const GLESEntryPoints& gl = m_Api.gl;
    // The wait is clamped to 0..10 seconds: -1 becomes 0 and 60 becomes 10. With 0 the loop still
    // reads availability once, because the deadline is tested after the read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::min(std::max(waitSeconds, 0.0), 10.0));
    GLuint available = 0;
    for (;;)
    {
        gl.glGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
        if (available != 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        // Without a flush the end of the query could sit in the driver's command queue, and the
        // loop would sleep until the deadline.
        gl.glFlush();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (available == 0)
        return kTimerQueryPending;
    GLint disjoint = 0;
    gl.glGetIntegerv(GL_GPU_DISJOINT_EXT, &disjoint);
    GLuint64 value = 0;
    gl.glGetQueryObjectui64vEXT(query, GL_QUERY_RESULT, &value);
    if (disjoint != 0)
        return kTimerQueryDisjoint;
    if (nanoseconds != nullptr)
        *nanoseconds = value;
    return kTimerQueryReady;
}

void GfxDeviceGLES::DeleteTimerQueryGLES(uint32_t query)
{
    auto it = std::find(m_TimerQueries.begin(), m_TimerQueries.end(), query);
    if (it == m_TimerQueries.end())
        return;
    // Ending first clears m_RunningTimerQuery, so the next Begin is accepted. EndTimerQueryGLES
    // leaves m_TimerQueries alone, which keeps the iterator valid for the erase.
    if (query == m_RunningTimerQuery)
        EndTimerQueryGLES(query);
    m_Api.gl.glDeleteQueries(1, &query);
    m_TimerQueries.erase(it);
}
