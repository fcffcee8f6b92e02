// Memory barriers of the OpenGL ES device: shader writes (compute, image stores) are incoherent,
// so a later read through another path waits behind glMemoryBarrier with the bits of that path.
// Only the barriers a use needs are issued, as late as possible.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

void GfxDeviceGLES::IssuePendingBarriers()
{
    if (m_PendingBarrierBits == 0)
    {
        m_EnabledBarrierMask = kBarrierMaskDefaultGLES;
        return;
    }
    const uint32_t issue = m_PendingBarrierBits & m_EnabledBarrierMask;
    if (issue != 0 && m_Api.gl.glMemoryBarrier != nullptr)
    {
        m_Api.gl.glMemoryBarrier(issue);
        ++m_IssuedBarrierCount;
        for (int kind = 0; kind < kBarrierKindCountGLES; ++kind)
            if (issue & kBarrierBitsGLES[kind])
                m_BarrierStamps[kind] = m_BarrierCounter;
        m_PendingBarrierBits &= ~issue;
        ++m_BarrierCounter;
    }
    m_EnabledBarrierMask = kBarrierMaskDefaultGLES;
}

void GfxDeviceGLES::AdvanceBarrierEpoch()
{
    // Resources the command just issued wrote carry counter + 1: a barrier issued from now on
    // comes after those writes and must count as covering them.
    if (m_LastWriteStamp > m_BarrierCounter)
        m_BarrierCounter = m_LastWriteStamp;
}

void GfxDeviceGLES::IssueBarrierNow(int kind, uint64_t resourceStamp)
{
    if (kind < 0 || kind >= kBarrierKindCountGLES || m_BarrierStamps[kind] >= resourceStamp || m_Api.gl.glMemoryBarrier == nullptr)
        return;
    m_Api.gl.glMemoryBarrier(kBarrierBitsGLES[kind]);
    ++m_IssuedBarrierCount;
    m_BarrierStamps[kind] = m_BarrierCounter;
    ++m_BarrierCounter;
    m_PendingBarrierBits &= ~kBarrierBitsGLES[kind];
}

void GfxDeviceGLES::MarkBufferBarrierNeeded(const GfxBuffer* buffer, int kind)
{
    const GfxBufferGLES* b = static_cast<const GfxBufferGLES*>(buffer);
    if (b != nullptr && b->computeRecord != nullptr)
        MarkBarrierNeeded(kind, b->computeRecord->writeStamp);
}
