/*
 * Implements the base graphics device as a state record: default operations store transforms,
 * render state and statistics, or do nothing, and leave GPU work to overrides. Matrix setters
 * write into one block of built-in shader values and mark it dirty, while the world-view product
 * waits until it is read. The device also owns its cached state objects and a dynamic vertex
 * buffer created on demand, and its destructor ends pending jobs before releasing them.
 * Process-wide variables name the real device and its owner thread; projection conversion asks
 * that real device for its depth rules.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/ImmediateModeRecorder.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstring>

namespace
{
    GfxDevice* g_RealDevice = nullptr;
    // Until a device is created the thread that ran static initialisation owns it.
    std::atomic<pthread_t> g_OwnerThread{pthread_self()};

    // Negating a whole row flips the sign of one output coordinate of matrix times vector: row 1
    // is clip y, row 2 is clip z.
    void NegateRow(Matrix4x4f& m, int row)
    {
        for (int c = 0; c < 4; ++c)
            m.Get(row, c) = -m.Get(row, c);
    }

    // The inverse of an affine matrix: inverse of the 3x3 part, translation -(inverse x t),
    // bottom row (0, 0, 0, 1); all zero when the 3x3 part is singular.
    void InvertAffineMatrix(const Matrix4x4f& in, Matrix4x4f& out)
    {
        // The storage is column-major: m[4] is row 0, column 1, and m[12] to m[14] hold the
        // translation.
        const float* m = in.GetPtr();
        const float a = m[0], b = m[4], c = m[8];
        const float d = m[1], e = m[5], f = m[9];
        const float g = m[2], h = m[6], i = m[10];
        // These nine terms are the cofactors already transposed, so c01 goes straight to row 0,
        // column 1 of the result.
        const float c00 = e * i - f * h, c01 = c * h - b * i, c02 = b * f - c * e;
        const float c10 = f * g - d * i, c11 = a * i - c * g, c12 = c * d - a * f;
        const float c20 = d * h - e * g, c21 = b * g - a * h, c22 = a * e - b * d;
        const float det = a * c00 + b * c10 + c * c20;
        // Zeroing first serves both exits: the singular case returns this matrix as it is, and the
        // normal case relies on it for the zeros of the bottom row.
        out.SetZero();
        // Squaring makes the test independent of the determinant's sign; the limit is about
        // 3.2e-13 for the determinant itself. A uniform scale of 0.0001 (determinant 1e-12) is
        // still inverted, one of 0.00001 (1e-15) is not.
        if (det * det < 1e-25f)
            return;
        const float inv = 1.0f / det;
        out.Get(0, 0) = c00 * inv; out.Get(0, 1) = c01 * inv; out.Get(0, 2) = c02 * inv;
        out.Get(1, 0) = c10 * inv; out.Get(1, 1) = c11 * inv; out.Get(1, 2) = c12 * inv;
        out.Get(2, 0) = c20 * inv; out.Get(2, 1) = c21 * inv; out.Get(2, 2) = c22 * inv;
        const float tx = m[12], ty = m[13], tz = m[14];
        // Reads the inverse 3x3 part written just above, so it must come after it. A pure
        // translation by (5, 0, 0) gives -5 in row 0, column 3.
        for (int r = 0; r < 3; ++r)
            out.Get(r, 3) = -(out.Get(r, 0) * tx + out.Get(r, 1) * ty + out.Get(r, 2) * tz);
        out.Get(3, 3) = 1.0f;
    }

    std::atomic<uint32_t> g_UniqueId{0};
}

// A float member has no unique representation, but these records have no padding either.
template<> struct GfxCacheKeyIsPaddingFree<DeviceRasterState> : std::true_type {};
// Padding bytes have no defined value, so equal descriptions could differ when seen as raw bytes.
// A member change that moves the size away from 16 bytes stops the build here, and the
// specialisation above must then be checked again.
static_assert(sizeof(DeviceRasterState) == 3 * 4 + 4, "the raster state is padding-free");

// The device's state objects: one heap copy of each distinct description, made once and kept
// at a fixed address for the device's life.
class GfxStateObjectCaches
{
public:
    // The cached value is a pointer to a separate heap object, so the table can reorganise itself
    // without moving a state object that callers hold.
    template<class T> using Cache = GfxDoubleCache<T, T*, GfxDoubleCacheConcurrencyPolicy::ReadWriteLocked>;
    Cache<DeviceBlendState> blend;
    Cache<DeviceDepthState> depth;
    Cache<DeviceStencilState> stencil;
    Cache<DeviceRasterState> raster;

    // The caches hold plain pointers and would not delete the objects themselves. Pointers
    // obtained from the Create...State methods end here.
    ~GfxStateObjectCaches()
    {
        FreeValues(blend);
        FreeValues(depth);
        FreeValues(stencil);
        FreeValues(raster);
    }

    template<class T> static const T* Get(Cache<T>& cache, const T& key)
    {
        return cache.Get(key, [](const T& k) { return new T(k); });
    }

private:
    // Deletes the objects but leaves the entries in place, now dangling, so this is fit only for
    // the destructor.
    template<class T> static void FreeValues(Cache<T>& cache)
    {
        cache.ForEach([](const T&, T* value) { delete value; });
    }
};

// ValidateSubUpload multiplies by this result and treats 0 as a reason to refuse the upload, so a
// new format needs a case here before sub-uploads accept it.
int GetGfxUploadFormatBytesPerPixel(int format)
{
    switch (format)
    {
    case kGfxFormatRGBA32: return 4;
    case kGfxFormatR8: return 1;
    case kGfxFormatRGBAHalf: return 8;
    case kGfxFormatR16: return 2;
    // Graphics format 54 (one 8-bit alpha channel): the font texture's glyph coverage.
    case 54: return 1;
    default: return 0;
    }
}

GfxGeometryJobState* CreateGfxGeometryJobState();
void DestroyGfxGeometryJobState(GfxGeometryJobState* state);

// The dynamic vertex buffer is not made here: CreateDynamicVBO is virtual, and during base
// construction a call would reach this class's version, which returns null.
GfxDevice::GfxDevice(int renderer) : m_Renderer(renderer)
{
    InitBuiltinShaderParamValues(m_BuiltinParamValues);
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_Immediate = new ImmediateModeRecorder(*this);
    m_StateCaches = new GfxStateObjectCaches();
    // The four entries match the mask in GetCachedVertexDeclaration; the two must change together.
    m_DeclarationCaches = new VertexDeclarationMRUCache[4];
    m_Stereo.BindDevice(this);
    m_GeometryJobs = CreateGfxGeometryJobState();
}

DynamicVBO* GfxDevice::GetDynamicVBO()
{
    // Render jobs may ask at the same time as the owner thread: one instance, made under a lock.
    DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire);
    // The fast path takes no lock. The acquire load pairs with the release store below, so a
    // thread that sees the pointer also sees the finished object.
    if (vbo != nullptr)
        return vbo;
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    // Looks again under the lock, because another thread may have created the instance since the
    // first load. The mutex already orders the access, so a relaxed load is enough.
    vbo = m_DynamicVBO.load(std::memory_order_relaxed);
    if (vbo == nullptr)
    {
        vbo = CreateDynamicVBO();
        // A null result looks the same as "not yet created", so a device without a dynamic buffer
        // takes the lock and asks CreateDynamicVBO again on each call.
        m_DynamicVBO.store(vbo, std::memory_order_release);
    }
    return vbo;
}

VertexDeclaration* GfxDevice::GetCachedVertexDeclaration(const VertexChannelsInfo& channels, uint32_t vertexFormatSlot)
{
    // The mask keeps the index within the four caches: slot 5, for example, shares cache 1.
    return m_DeclarationCaches[vertexFormatSlot & 3].Get(*this, channels);
}

// Derived parts are already destroyed when this body runs, so virtual calls made from here reach
// this class's versions, not a back end's overrides.
GfxDevice::~GfxDevice()
{
    // No job may still write into a buffer or chunk that is released below.
    EndGeometryJobFrame();
    FinishAsyncJobs();
    DestroyGfxGeometryJobState(m_GeometryJobs);
    for (TextureID id : m_InternalTextureIDs)
        FreeTextureID(id);
    ReleaseDeviceBuffers();
    delete m_DynamicVBO.load(std::memory_order_relaxed);
    delete m_Immediate;
    delete m_StateCaches;
    delete[] m_DeclarationCaches;
    // The back-buffer records were allocated by this class's AllocRenderSurface.
    if (m_BackBufferColor != nullptr)
        ZOLVA_FREE(kMemGfxDevice, m_BackBufferColor);
    if (m_BackBufferDepth != nullptr)
        ZOLVA_FREE(kMemGfxDevice, m_BackBufferDepth);
    // Buffers that outlive the device must not point at its list head any more.
    ForEachRegisteredBuffer([](GfxBuffer* b) { b->listPrevious = b->listNext = nullptr; });
}

// A buffer joins the list here and not in CreateBuffer, so ForEachRegisteredBuffer does not visit
// one that was created but never given contents.
void GfxDevice::InitializeBuffer(GfxBuffer* buffer, const void*, uint32_t)
{
    RegisterBuffer(buffer);
}

// fetch_add returns the old value, so adding 1 makes the first id 1; 0 appears only after the
// 32-bit counter wraps.
uint32_t GfxDevice::AllocateSkinningID()
{
    static std::atomic<uint32_t> s_LastSkinningID{0};
    return s_LastSkinningID.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Unlinking comes first, otherwise the neighbours in the list would keep pointers to freed memory.
// A null buffer passes through both steps without effect.
void GfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    UnregisterBuffer(buffer);
    delete buffer;
}

// Inserts directly after the head: head, A becomes head, B, A. An empty list needs no special
// case, because the head is then its own neighbour. The list has no lock, so calls that change or
// walk it must not overlap.
void GfxDevice::RegisterBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // A buffer that is already linked must leave its old place first, or its former neighbours
    // would still point at it.
    UnregisterBuffer(buffer);
    buffer->listPrevious = &m_BufferList;
    buffer->listNext = m_BufferList.listNext;
    // The old first buffer is reached through the head's listNext, so this back link must be set
    // before the next line overwrites that pointer.
    m_BufferList.listNext->listPrevious = buffer;
    m_BufferList.listNext = buffer;
}

// A null listNext is the mark of an unlinked buffer; a linked one has both pointers set, if only
// to the head.
void GfxDevice::UnregisterBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr || buffer->listNext == nullptr)
        return;
    buffer->listPrevious->listNext = buffer->listNext;
    buffer->listNext->listPrevious = buffer->listPrevious;
    // Restoring the null mark makes a second unregister, or a later DeleteBuffer, harmless.
    buffer->listPrevious = buffer->listNext = nullptr;
}

uint32_t GfxDevice::CreateUniqueId()
{
    return g_UniqueId.fetch_add(1, std::memory_order_relaxed) + 1;
}

// ---- defaults of the streamed operations ----

void GfxDevice::InvalidateState()
{
    // The back-face and forced cull settings are reset, not just marked dirty. Since the default
    // plug-in hooks call this, a caller that set them must set them again after a plug-in event.
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    m_StateDirty = true;
    m_Immediate->Invalidate();
}

void GfxDevice::ImmediateVertex(float x, float y, float z) { m_Immediate->Vertex(x, y, z); }
void GfxDevice::ImmediateNormal(float x, float y, float z) { m_Immediate->Normal(x, y, z); }
void GfxDevice::ImmediateColor(float r, float g, float b, float a) { m_Immediate->Color(r, g, b, a); }
void GfxDevice::ImmediateTexCoordAll(float x, float y, float z) { m_Immediate->TexCoordAll(x, y, z); }
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z) { m_Immediate->TexCoord(unit, x, y, z); }
void GfxDevice::ImmediateBegin(int primitiveType, int declarationFlags) { m_Immediate->Begin(primitiveType, declarationFlags, false); }
void GfxDevice::ImmediateEnd() { m_Immediate->End(); }

void GfxDevice::SetMaxBufferedFrames(int count) { m_MaxBufferedFrames = count; }
void GfxDevice::Clear(uint32_t, ColorRGBAf, float, int) {}
void GfxDevice::SetUserBackfaceMode(bool enable) { m_UserBackfaceMode = enable; m_StateDirty = true; }
void GfxDevice::SetForceCullMode(int mode) { m_ForceCullMode = mode; m_StateDirty = true; }

// Works by changing signs in the stored device projection, so it depends on the flag matching what
// is already in the matrix.
void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // Needed for correctness, not only speed: a second call with the same value would negate the
    // entries again and undo the flip.
    if (invert == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = invert;
    m_StateDirty = true;
    BuiltinShaderParamValues& v = m_BuiltinParamValues;
    v.vectors[kShaderVecProjectionParams].x = invert ? -1.0f : 1.0f;
    Matrix4x4f& proj = v.matrices[kShaderMatProj];
    proj.Get(1, 1) = -proj.Get(1, 1);
    proj.Get(1, 3) = -proj.Get(1, 3);
    // Value 2 marks a changed projection and value 1 a changed view; they add up until
    // ClearMatrixDirtyBits.
    m_MatrixDirtyBits |= 2;
    v.dirty = true;
    RecomputeViewProjection();
}

void GfxDevice::BlendBarrier() {}
// The base keeps no pointer to the bound state, only the dirty mark; the stencil setter also
// records its reference value.
void GfxDevice::SetBlendState(const DeviceBlendState*) { m_StateDirty = true; }
void GfxDevice::SetDepthState(const DeviceDepthState*) { m_StateDirty = true; }
void GfxDevice::SetStencilState(const DeviceStencilState*, int stencilRef) { m_StencilRef = stencilRef; m_StateDirty = true; }
void GfxDevice::SetRasterState(const DeviceRasterState*) { m_StateDirty = true; }
void GfxDevice::SetSRGBWrite(bool enable) { m_SRGBWrite = enable; }

// Only stores the matrix and raises the flag; GetWorldViewMatrix does the multiplication when
// somebody asks.
void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldDirty = true;
    m_WorldMatrix = matrix;
}

// Also resets the world matrix to identity, so a caller sets the view first and the world matrix
// after it; the other order loses the world matrix.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& v = m_BuiltinParamValues;
    m_WorldDirty = true;
    v.dirty = true;
    v.matrices[kShaderMatView] = matrix;
    // Assumes an affine view matrix; one with a singular 3x3 part leaves an all-zero inverse view.
    InvertAffineMatrix(matrix, v.matrices[kShaderMatInvView]);
    m_WorldMatrix.SetIdentity();
    RecomputeViewProjection();
    m_MatrixDirtyBits |= 1;
    if (m_SinglePassStereoMode != 0)
    {
        // This device's own stereo state, never a second recorded call.
        GfxDevice::SetStereoMatrix(0, kStereoMatrixView, matrix);
        GfxDevice::SetStereoMatrix(1, kStereoMatrixView, matrix);
    }
}

// Keeps two forms: the matrix as given, for GetProjectionMatrix, and one converted to the API's
// conventions for shaders. The view-projection product is not recomputed here;
// UpdateViewProjectionMatrix or the next SetViewMatrix does that.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& v = m_BuiltinParamValues;
    v.dirty = true;
    Matrix4x4f& proj = v.matrices[kShaderMatProj];
    proj = matrix;
    // The conversion belongs to the API of the real device, whichever device got the call.
    const GfxDevice* real = GetRealGfxDeviceUnchecked() != nullptr ? GetRealGfxDeviceUnchecked() : this;
    // The depth rules come from the real device but the flip flag from this one, since this
    // device's record is being updated. Before a real device exists, this device answers for
    // itself.
    real->CalculateDeviceProjectionMatrix(proj, real->UsesClipDepthMinusOneToOne(), m_InvertProjectionMatrix);
    m_ProjectionMatrix = matrix;
    m_MatrixDirtyBits |= 2;
    if (m_SinglePassStereoMode != 0)
    {
        GfxDevice::SetStereoMatrix(0, kStereoMatrixProjection, matrix);
        GfxDevice::SetStereoMatrix(1, kStereoMatrixProjection, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    m_BuiltinParamValues.dirty = true;
    RecomputeViewProjection();
}

void GfxDevice::RecomputeViewProjection()
{
    BuiltinShaderParamValues& v = m_BuiltinParamValues;
    // Projection times view: vectors are columns, so the view applies first.
    MultiplyMatrices4x4(v.matrices[kShaderMatProj], v.matrices[kShaderMatView], v.matrices[kShaderMatViewProj]);
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool clipDepthMinusOneToOne, bool invertY) const
{
    const bool reversed = UsesReversedDepth();
    if (clipDepthMinusOneToOne)
    {
        if (reversed)
            NegateRow(m, 2);
        return;
    }
    if (invertY)
        NegateRow(m, 1);
    // Maps clip depth from -w..w to 0..w. With reversed depth, the near plane z = -w gives 0.5w +
    // 0.5w = w (depth 1) and the far plane z = w gives 0; without it, near gives 0 and far gives
    // 1.
    const float s = reversed ? -0.5f : 0.5f;
    for (int c = 0; c < 4; ++c)
        m.Get(2, c) = s * m.Get(2, c) + 0.5f * m.Get(3, c);
}

void GfxDevice::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    m_Stereo.StoreStereoMatrix(eye, kind, matrix);
    m_Stereo.UploadStereoMatrix(eye, kind, matrix);
}

void GfxDevice::UpdateStereoViewProjection(int eye) { m_Stereo.UpdateStereoViewProjection(eye, false); }
void GfxDevice::SaveStereoMatrices() { m_Stereo.SaveStereoMatrices(); }
void GfxDevice::RestoreStereoMatrices() { m_Stereo.RestoreStereoMatrices(); }
void GfxDevice::SetStereoEyeViewport(int eye, const RectInt& rect) { m_Stereo.SetStereoViewport(eye, rect, false); }
void GfxDevice::SetStereoScissorRects(const StereoScissorRects& rects) { m_Stereo.SetStereoScissorRects(rects.rects); }

void GfxDevice::SetSinglePassStereo(int mode)
{
    if (mode != m_SinglePassStereoMode)
        m_Stereo.SetSinglePassStereo(mode);
}

// Bit 0 of the mask stands for eye 0 and bit 1 for eye 1; stereo modes other than 1 draw
// everything. With active eye 0 and mask 2, the active eye is skipped, but with otherEye set eye 1
// is tested and drawn.
bool GfxDevice::IsStereoEyeDrawn(int activeEye, int eyeMask, bool otherEye) const
{
    if (m_SinglePassStereoMode != 1)
        return true;
    const int eye = otherEye ? 1 - activeEye : activeEye;
    return (eyeMask & (eye == 1 ? 2 : 1)) != 0;
}

void GfxDevice::SetStereoActiveEye(int eyeMask) { m_StereoEyeMask = eyeMask; m_StateDirty = true; }
void GfxDevice::SetInvertWindingOrder(bool invert) { m_InvertWindingOrder = invert; m_StateDirty = true; }
void GfxDevice::SetViewport(const RectInt& rect) { m_Viewport = rect; }
// Setting a rectangle also turns the scissor on; DisableScissor clears only the flag and keeps the
// rectangle.
void GfxDevice::SetScissorRect(const RectInt& rect) { m_ScissorRect = rect; m_ScissorEnabled = true; }
void GfxDevice::DisableScissor() { m_ScissorEnabled = false; }
// Forgetting the size makes later sub-uploads to this id fail validation until UploadTexture2D
// records it again.
void GfxDevice::DeleteTexture(TextureID texture) { m_TextureSizes.erase(texture); }
void GfxDevice::CopyTexture(TextureID, TextureID) {}
void GfxDevice::BeginFrame() { m_InsideFrame = true; }
void GfxDevice::EndFrame() { m_InsideFrame = false; }
void GfxDevice::FlushRendering() {}
void GfxDevice::ResetFrameStats()
{
    // The timing fields survive because a reset may fall between BeginFrameStats and
    // EndFrameStats; with a start time of 0 the end would add the clock's whole reading.
    const double start = m_Stats.startTime;
    const float accumulated = m_Stats.accumulatedTime;
    const bool timing = m_Stats.timing;
    m_Stats = GfxDeviceStats();
    m_Stats.startTime = start;
    m_Stats.accumulatedTime = accumulated;
    m_Stats.timing = timing;
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.timing = true;
    m_Stats.startTime = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.timing = false;
    // Adds to the earlier total: spans of 4 ms and 6 ms leave 0.010 seconds.
    m_Stats.accumulatedTime += (float)(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() - m_Stats.startTime);
}

void GfxDevice::SaveFrameStats()
{
    // The saved record keeps its own start time and timing flag, while the counts and accumulated
    // time are copied.
    const double start = m_SavedStats.startTime;
    const bool timing = m_SavedStats.timing;
    m_SavedStats = m_Stats;
    m_SavedStats.startTime = start;
    m_SavedStats.timing = timing;
}

void GfxDevice::RestoreFrameStats()
{
    // A measurement in progress keeps running across the restore, but accumulatedTime goes back to
    // its saved value.
    const double start = m_Stats.startTime;
    const bool timing = m_Stats.timing;
    m_Stats = m_SavedStats;
    m_Stats.startTime = start;
    m_Stats.timing = timing;
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_StateDirty = true;
}

void GfxDevice::SetWireframe(bool wire) { m_Wireframe = wire; }
void GfxDevice::SetRandomWriteTargetTexture(int, TextureID) {}
void GfxDevice::ClearRandomWriteTargets() {}
void GfxDevice::DrawProcedural(int, int, int) {}
void GfxDevice::DrawProceduralIndirect(int, ComputeBufferID, uint32_t) {}
void GfxDevice::DrawProceduralIndexed(int, GfxBuffer*, int, int, int) {}
void GfxDevice::DrawProceduralIndexedIndirect(int, GfxBuffer*, ComputeBufferID, uint32_t) {}
void GfxDevice::SetRandomWriteTargetBuffer(int, ComputeBufferID) {}
void GfxDevice::SetComputeBufferCounterValue(GfxBuffer*, uint32_t) {}
void GfxDevice::CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t) {}
void GfxDevice::SetComputeProgram(ComputeProgramHandle) {}
void GfxDevice::DispatchComputeProgram(ComputeProgramHandle, uint32_t, uint32_t, uint32_t) {}
void GfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle, ComputeBufferID, uint32_t) {}
void GfxDevice::SetStereoTarget(int) {}

// A plug-in may change API state behind the device: the device forgets its cached state around it.
void GfxDevice::InvokePluginEvent(GfxPluginEventCallback callback, int eventId)
{
    // With no callback neither hook runs, so the cached state stays valid.
    if (callback == nullptr)
        return;
    BeforePluginEvent();
    callback(eventId);
    AfterPluginEvent();
}
void GfxDevice::SetActiveQueue(int) {}

// ---- the rest ----

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    // Only the bit of value 4 in transformType matters here: type 5 inverts the winding, type 3
    // does not.
    SetWorldMatrix(matrix);
    SetInvertWindingOrder((transformType & 4) != 0);
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix() const
{
    // Although the method is const, the first call after a change writes the cached product and
    // the flag, so it is not a pure read.
    if (m_WorldDirty)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.matrices[kShaderMatView], m_WorldMatrix, m_WorldViewMatrix);
        m_WorldDirty = false;
    }
    return m_WorldViewMatrix;
}

// The cache owns the returned object. Equal descriptions yield the same pointer, so callers can
// compare states by address and must not delete them.
const DeviceBlendState* GfxDevice::CreateBlendState(const GfxBlendState& s) { return GfxStateObjectCaches::Get(m_StateCaches->blend, DeviceBlendState{s}); }
const DeviceDepthState* GfxDevice::CreateDepthState(const GfxDepthState& s) { return GfxStateObjectCaches::Get(m_StateCaches->depth, DeviceDepthState{s}); }
const DeviceStencilState* GfxDevice::CreateStencilState(const GfxStencilState& s) { return GfxStateObjectCaches::Get(m_StateCaches->stencil, DeviceStencilState{s}); }
const DeviceRasterState* GfxDevice::CreateRasterState(const GfxRasterState& s) { return GfxStateObjectCaches::Get(m_StateCaches->raster, DeviceRasterState{s}); }

void GfxDevice::UploadTexture2D(TextureID texture, const void* data, size_t dataSize, int width, int height, int format, int mipCount)
{
    if (width <= 0 || height <= 0 || mipCount <= 0)
    {
        ErrorStringFormat("UploadTexture2D: invalid size %ix%i with %i mips for texture %u", width, height, mipCount, texture);
        return;
    }
    // The default records only the size, which sub-uploads are checked against. A refused call
    // returns earlier and leaves any previous record unchanged.
    m_TextureSizes[texture] = {width, height, mipCount};
}

// The out values are written only on success.
bool GfxDevice::GetUploadedTextureSize(TextureID texture, int* width, int* height, int* mipCount) const
{
    auto it = m_TextureSizes.find(texture);
    if (it == m_TextureSizes.end())
        return false;
    *width = it->second.width;
    *height = it->second.height;
    *mipCount = it->second.mipCount;
    return true;
}

bool GfxDevice::ValidateSubUpload(TextureID texture, size_t dataSize, int mip, int x, int y, int width, int height, int format) const
{
    int texWidth, texHeight, mipCount;
    if (!GetUploadedTextureSize(texture, &texWidth, &texHeight, &mipCount))
    {
        ErrorStringFormat("UploadTextureSubData2D: texture %u has no storage", texture);
        return false;
    }
    // Must precede the shifts below, since shifting by a negative mip is undefined.
    if (mip < 0 || mip >= mipCount)
    {
        ErrorStringFormat("UploadTextureSubData2D: mip %i outside the %i mips of texture %u", mip, mipCount, texture);
        return false;
    }
    // Each mip halves the size, rounding down but never below 1: width 100 at mip 3 gives 12,
    // width 5 gives 1.
    const int64_t mipWidth = texWidth >> mip > 0 ? texWidth >> mip : 1;
    const int64_t mipHeight = texHeight >> mip > 0 ? texHeight >> mip : 1;
    // The sums are made in 64 bits, so a large offset plus a width cannot wrap round and pass the
    // test.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || (int64_t)x + width > mipWidth || (int64_t)y + height > mipHeight)
    {
        ErrorStringFormat("UploadTextureSubData2D: rectangle (%i, %i, %i, %i) outside mip %i of texture %u (%lldx%lld)",
                          x, y, width, height, mip, texture, (long long)mipWidth, (long long)mipHeight);
        return false;
    }
    const int bpp = GetGfxUploadFormatBytesPerPixel(format);
    // Expects tightly packed rows: 16x16 pixels of RGBA32 need 1,024 bytes, and extra data is
    // accepted. Width and height are known to be positive here, so the unsigned casts keep their
    // values.
    if (bpp == 0 || dataSize < (uint64_t)width * (uint64_t)height * (uint64_t)bpp)
    {
        ErrorStringFormat("UploadTextureSubData2D: %zu bytes of format %i do not cover a %ix%i rectangle", dataSize, format, width, height);
        return false;
    }
    return true;
}

void GfxDevice::UploadTextureSubData2D(TextureID texture, const void* data, size_t dataSize, int mip, int x, int y, int width, int height, int format)
{
    // There is no storage to write to, so the result is dropped and only the error messages
    // remain.
    ValidateSubUpload(texture, dataSize, mip, x, y, width, height, format);
}

void GfxDevice::AsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequest&)
{
    if (data == nullptr)
        return;
    ErrorString("This GfxDevice does not support asynchronous readback");
    data->status = GfxAsyncReadbackData::kStatusNone;
}

// ---- globals ----

GfxDevice* GetRealGfxDeviceUnchecked() { return g_RealDevice; }
// Dereferences without a check, so a real device must be installed first;
// GetRealGfxDeviceUnchecked is the form that may return null.
GfxDevice& GetRealGfxDevice() { return *g_RealDevice; }
// Stores the pointer without taking ownership and does not tell the device its owner thread; only
// SetRealGfxDeviceThreadOwnership does, for the device installed at that moment.
void SetRealGfxDevice(GfxDevice* device) { g_RealDevice = device; }

bool IsRealGfxDeviceThreadOwner()
{
    return pthread_equal(g_OwnerThread.load(std::memory_order_acquire), pthread_self()) != 0;
}

void SetRealGfxDeviceThreadOwnership(pthread_t thread)
{
    // Stored before the device is told, so an ownership check made inside SetOwnerThread already
    // sees the new thread.
    g_OwnerThread.store(thread, std::memory_order_release);
    if (g_RealDevice != nullptr)
        g_RealDevice->SetOwnerThread(thread);
}
