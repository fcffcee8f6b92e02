// The constant-buffer cache on a live context: shadows, dirty tracking, uploads, binding points
// and per-eye variants.

#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>

using namespace glestest;

namespace
{
// Exercises a cache of uniform-block entries keyed by size and name id, comparing its CPU-side
// records with what the GL context really holds. The usual path runs from FindOrCreate or SetData,
// which fill an entry's shadow and mark it dirty, to Apply, which uploads to a pooled data buffer
// and binds it at the entry's binding point. MarkBoundUsed stands for a draw, so it has to come
// between an Apply and the write that is meant to find the buffer busy. The last test reaches the
// same cache through the device instead of building one.
std::vector<uint8_t> GPUContents(GLInterfaceGLES& api, const DataBufferGLES* data, size_t size)
{
    // The interface may bind to its update target instead: map whichever target it used.
    const GLenum target = api.BindBuffer(data->GetName(), kGLBufferCopyRead);
    const uint8_t* p = static_cast<const uint8_t*>(api.gl.glMapBufferRange(target, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT));
    std::vector<uint8_t> out;
    // A failed map leaves the result empty, so a comparison with the expected bytes fails instead
    // of reading through null.
    if (p != nullptr)
        out.assign(p, p + size);
    // The bytes are copied out first because the mapped pointer is no longer valid after the
    // unmap.
    api.gl.glUnmapBuffer(target);
    return out;
}

// Asks the context itself which buffer sits at an indexed uniform binding point, so a test sees
// the effect of the GL calls and not the cache's own bookkeeping. A point with nothing bound gives
// 0.
GLuint BoundUniformBuffer(GLInterfaceGLES& api, int index)
{
    GLint name = 0;
    api.gl.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, static_cast<GLuint>(index), &name);
    return static_cast<GLuint>(name);
}

// Holds a cache built on the API and buffer pool of a device but separate from the device's own
// cache. The member order matters: cache is declared last and so destroyed first, while the
// device's pool still exists.
struct CacheFixture
{
    std::unique_ptr<GfxDeviceGLES> device = MakeDevice(kGLLevelES3, 4, 4);
    std::unique_ptr<ConstantBufferCache> cache;
    CacheFixture()
    {
        // Without a device the cache stays null, which is why the tests assert the device before
        // they dereference f.cache.
        if (device)
            cache.reset(new ConstantBufferCache(device->GetApi(), device->GetBufferPool()));
    }
};
}

TEST(ConstantBufferCache, EntriesShadowsAndDirtyTracking)
{
    CacheFixture f;
    ASSERT_NE(f.device, nullptr);
    ConstantBufferCache& cache = *f.cache;
    GLInterfaceGLES& api = f.device->GetApi();
    const uint8_t head[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The key combines a block size of 32 bytes with name id 77.
    const uint64_t key = ConstantBufferCache::MakeKey(32, 77);
    EXPECT_EQ(ConstantBufferCache::kNotFound, cache.Find(key));
    const uint32_t i = cache.FindOrCreate(key, head, sizeof(head));
    EXPECT_EQ(0u, i);
    EXPECT_EQ(i, cache.Find(key));
    // This reference is used to the end of the test, across the creation of a second entry, so a
    // record must keep its address when the cache grows.
    const ConstantBufferRecord& r = cache.GetRecord(i);
    // The shadow spans the whole block, not just the bytes given: 1 to 8 in bytes 0-7, then 24
    // zeroes.
    std::vector<uint8_t> expected(32, 0);
    std::memcpy(expected.data(), head, sizeof(head));
    EXPECT_EQ(expected, r.shadow) << "the shadow is the data, then zeroes";
    EXPECT_TRUE(r.dirty);
    EXPECT_EQ(-1, r.bindIndex);
    ASSERT_NE(nullptr, r.data);
    EXPECT_EQ(kDataBufferConstant, r.data->GetUsage());
    EXPECT_NE(i, cache.FindOrCreate(ConstantBufferCache::MakeKey(48, 77), nullptr, 0)) << "the size is part of the key";

    // Eyes are 0 and 1, and 2 here means no eye. The entry still has bindIndex -1, so this also
    // shows that a dirty entry is uploaded without having a binding point.
    cache.Apply(2, false);
    EXPECT_FALSE(r.dirty);
    EXPECT_EQ(expected, GPUContents(api, r.data, 32));

    // An existing key without data changes nothing; with data it is copied and dirty again.
    EXPECT_EQ(i, cache.FindOrCreate(key, nullptr, 0));
    EXPECT_FALSE(r.dirty);
    const uint8_t other[4] = {9, 9, 9, 9};
    // Data shorter than the block replaces only its own length. The shadow now starts 9, 9, 9, 9,
    // 5, 6, 7, 8, and the 8-byte comparison further down depends on those last four bytes having
    // survived.
    EXPECT_EQ(i, cache.FindOrCreate(key, other, sizeof(other)));
    EXPECT_TRUE(r.dirty);
    cache.Apply(2, false);

    // The same 4-byte value twice: one upload at most.
    const float value = 2.5f;
    cache.SetData(i, 16, &value, 4);
    EXPECT_TRUE(r.dirty);
    {
        CallCounterGLES counter(api.gl);
        cache.Apply(2, false);
        // An upload may go through either GL call, so the sum is checked. The counter runs on
        // through the block, and the same total of 1 after the second Apply means that one
        // uploaded nothing.
        EXPECT_EQ(1u, counter.Count("glBufferSubData") + counter.Count("glBufferData"));
        cache.SetData(i, 16, &value, 4);
        EXPECT_FALSE(r.dirty) << "an unchanged value does not dirty the entry";
        const uint8_t same[4] = {9, 9, 9, 9};
        cache.SetData(i, 0, same, 4);
        // Matches bytes 0-7 of the shadow exactly, so a longer write is compared by content just
        // as the 4-byte one is.
        const uint8_t sameBlock[8] = {9, 9, 9, 9, 5, 6, 7, 8};
        cache.SetData(i, 0, sameBlock, 8);
        EXPECT_FALSE(r.dirty) << "unchanged bytes do not dirty it either";
        cache.Apply(2, false);
        EXPECT_EQ(1u, counter.Count("glBufferSubData") + counter.Count("glBufferData"));
    }
    float back = 0;
    // The temporary vector lives until the end of this statement, long enough for the copy. Offset
    // 16 is where SetData put the float.
    std::memcpy(&back, GPUContents(api, r.data, 32).data() + 16, 4);
    EXPECT_EQ(value, back);

    // Out of range: no entry, no bytes past the block.
    cache.SetData(cache.GetCount(), 0, &value, 4);
    // The entry index above is one past the last, and here 30 + 4 = 34 runs two bytes over the
    // 32-byte block.
    cache.SetData(i, 30, &value, 4);
    EXPECT_FALSE(r.dirty);
    EXPECT_TRUE(f.device->CheckErrors("cache"));
}

TEST(ConstantBufferCache, BindingPointsAndBusyBuffers)
{
    CacheFixture f;
    ASSERT_NE(f.device, nullptr);
    ConstantBufferCache& cache = *f.cache;
    GLInterfaceGLES& api = f.device->GetApi();
    const uint32_t a = cache.FindOrCreate(ConstantBufferCache::MakeKey(64, 1), nullptr, 0);
    const uint32_t b = cache.FindOrCreate(ConstantBufferCache::MakeKey(64, 2), nullptr, 0);
    cache.SetBindIndex(static_cast<int>(a), 3);
    // The entry index is signed because -1, no entry, is accepted. Nothing may take point 4 from
    // this call, and the single glBindBufferBase counted below confirms it.
    cache.SetBindIndex(-1, 4);
    cache.SetBindIndex(static_cast<int>(b), -1);
    EXPECT_EQ(-1, cache.GetRecord(b).bindIndex);
    {
        CallCounterGLES counter(api.gl);
        cache.Apply(2, false);
        EXPECT_EQ(2u, counter.Count("glBufferData") + counter.Count("glBufferSubData")) << "both dirty entries upload";
        EXPECT_EQ(1u, counter.Count("glBindBufferBase")) << "only the bound one binds";
    }
    EXPECT_EQ(cache.GetRecord(a).data->GetName(), BoundUniformBuffer(api, 3));

    // Hands point 3 from a to b and leaves a unbound, so two entries never compete for the point
    // here.
    cache.MoveBindIndex(a, b);
    EXPECT_EQ(-1, cache.GetRecord(a).bindIndex);
    EXPECT_EQ(3, cache.GetRecord(b).bindIndex);
    // Both entries are clean by now, so this Apply has nothing to upload but must still bind b.
    // Binding cannot depend on the dirty flag.
    cache.Apply(2, false);
    EXPECT_EQ(cache.GetRecord(b).data->GetName(), BoundUniformBuffer(api, 3));

    // A draw reads b; changing it afterwards takes another data buffer instead of waiting.
    cache.MarkBoundUsed();
    // Kept only to compare identities after the entry has switched to another buffer.
    const DataBufferGLES* busy = cache.GetRecord(b).data;
    EXPECT_TRUE(busy->IsInFlight());
    EXPECT_FALSE(cache.GetRecord(a).data->IsInFlight()) << "unbound entries are not used";
    const uint32_t one = 1;
    cache.SetData(b, 0, &one, 4);
    cache.Apply(2, false);
    EXPECT_NE(busy, cache.GetRecord(b).data);
    // The replacement has a GL name of its own, so Apply must bind point 3 again or draws would go
    // on reading the old contents.
    EXPECT_EQ(cache.GetRecord(b).data->GetName(), BoundUniformBuffer(api, 3));
    // The replaced buffer goes back to the pool but stays pending there, since the GPU may still
    // be reading it.
    EXPECT_EQ(1u, f.device->GetBufferPool().GetPendingCount());

    cache.ResetBindIndices();
    EXPECT_EQ(-1, cache.GetRecord(b).bindIndex);
    EXPECT_TRUE(f.device->CheckErrors("bindings"));
}

TEST(ConstantBufferCache, EyeVariantsSelectWhatIsBound)
{
    CacheFixture f;
    ASSERT_NE(f.device, nullptr);
    ConstantBufferCache& cache = *f.cache;
    GLInterfaceGLES& api = f.device->GetApi();
    const uint8_t left[16] = {1}, right[16] = {2}, combined[16] = {3};
    const uint32_t l = cache.FindOrCreate(ConstantBufferCache::MakeKey(16, 10), left, 16);
    const uint32_t r = cache.FindOrCreate(ConstantBufferCache::MakeKey(16, 11), right, 16);
    const uint32_t c = cache.FindOrCreate(ConstantBufferCache::MakeKey(16, 12), combined, 16);
    const uint32_t plain = cache.FindOrCreate(ConstantBufferCache::MakeKey(16, 13), nullptr, 0);
    // Only the combined entry gets a binding point. The left and right entries have none and reach
    // the context through their link to it.
    cache.SetBindIndex(static_cast<int>(c), 1);
    cache.SetBindIndex(static_cast<int>(plain), 2);
    // Takes the left, right and combined name ids and the size they share, which together form the
    // three keys. The combined record then points at the other two records, left in slot 0 and
    // right in slot 1.
    cache.LinkEyeVariants(10, 11, 12, 16);
    EXPECT_EQ(&cache.GetRecord(l), cache.GetRecord(c).eyeVariants[0]);
    EXPECT_EQ(&cache.GetRecord(r), cache.GetRecord(c).eyeVariants[1]);
    cache.LinkEyeVariants(10, 11, 99, 16); // no such entry: nothing happens

    // linkedOnly: the unlinked entry is skipped altogether.
    {
        CallCounterGLES counter(api.gl);
        // For eye 1 the right variant is uploaded and bound at the combined entry's point 1. The
        // combined entry's own buffer plays no part, so its dirty flag has to survive for a later
        // Apply without an eye.
        cache.Apply(1, true);
        EXPECT_EQ(1u, counter.Count("glBindBufferBase"));
    }
    EXPECT_TRUE(cache.GetRecord(c).dirty) << "the combined entry is not what eye 1 reads";
    EXPECT_EQ(cache.GetRecord(r).data->GetName(), BoundUniformBuffer(api, 1));
    EXPECT_TRUE(cache.GetRecord(plain).dirty);
    EXPECT_FALSE(cache.GetRecord(r).dirty);
    EXPECT_TRUE(cache.GetRecord(l).dirty) << "the other eye waits for its own apply";
    EXPECT_EQ(std::vector<uint8_t>(right, right + 16), GPUContents(api, cache.GetRecord(r).data, 16));

    // Eye 0 binds the left variant at the combined entry's point; an unlinked entry binds itself.
    cache.Apply(0, false);
    EXPECT_EQ(cache.GetRecord(l).data->GetName(), BoundUniformBuffer(api, 1));
    EXPECT_EQ(cache.GetRecord(plain).data->GetName(), BoundUniformBuffer(api, 2));
    EXPECT_FALSE(cache.GetRecord(plain).dirty);
    EXPECT_EQ(std::vector<uint8_t>(left, left + 16), GPUContents(api, cache.GetRecord(l).data, 16));

    // The draw reads the eye's buffer: it is the one that must not be rewritten in place.
    cache.MarkBoundUsed();
    EXPECT_TRUE(cache.GetRecord(l).data->IsInFlight());
    // The last Apply chose eye 0, yet the right buffer is in flight too: marking a bound combined
    // entry covers both of its variants.
    EXPECT_TRUE(cache.GetRecord(r).data->IsInFlight());
    const DataBufferGLES* leftBusy = cache.GetRecord(l).data;
    const uint8_t newLeft[4] = {7, 7, 7, 7};
    // The write goes to the left entry by its own index, and the next Apply finds it through the
    // combined entry's link.
    cache.SetData(l, 0, newLeft, 4);
    cache.Apply(0, false);
    EXPECT_NE(leftBusy, cache.GetRecord(l).data) << "a busy eye buffer is replaced, not overwritten";
    EXPECT_EQ(cache.GetRecord(l).data->GetName(), BoundUniformBuffer(api, 1));

    // No eye: the combined entry itself.
    cache.Apply(2, false);
    EXPECT_EQ(cache.GetRecord(c).data->GetName(), BoundUniformBuffer(api, 1));
    EXPECT_EQ(std::vector<uint8_t>(combined, combined + 16), GPUContents(api, cache.GetRecord(c).data, 16));
    EXPECT_TRUE(f.device->CheckErrors("eyes"));
}

// The device keeps its uniform blocks in its one cache: programs announce their blocks, setting a
// program gives them its binding points, named updates reach the same entries, and eye links are
// made whatever exists yet.
TEST(ConstantBufferCache, TheDeviceServesItsBlocksFromTheCache)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    // Declared after the device, so the program is destroyed before it.
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(
        "#version 300 es\n"
        "layout(std140) uniform Other { highp vec4 _O; };\n"
        "layout(std140) uniform Params { highp vec4 _Tint; highp vec4 _Scale[3]; };\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = _Scale[0] + _O; }\n#endif\n"
        "#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = _Tint; }\n#endif\n",
        "Test/CacheBlocks"));
    ASSERT_TRUE(p->IsSupported());
    ConstantBufferCache& cache = d->GetConstantBufferCache();
    // The std140 size is part of the key: one vec4 plus an array of three is 16 + 48 = 64 bytes,
    // and Other's single vec4 is 16.
    const uint32_t params = cache.Find(ConstantBufferCache::MakeKey(64, static_cast<uint32_t>(PropertyNameToID("Params"))));
    const uint32_t other = cache.Find(ConstantBufferCache::MakeKey(16, static_cast<uint32_t>(PropertyNameToID("Other"))));
    ASSERT_NE(ConstantBufferCache::kNotFound, params) << "a program's blocks are in the cache from its creation";
    ASSERT_NE(ConstantBufferCache::kNotFound, other);

    d->SetShaders(p.get());
    int expectedParams = -1, expectedOther = -1;
    // Relies on the program having just these two blocks: a block not named Params is taken to be
    // Other.
    for (const GpuConstantBuffer& cb : p->GetParameters().GetConstantBuffers())
        (cb.nameId == PropertyNameToID("Params") ? expectedParams : expectedOther) = cb.bindIndex;
    EXPECT_EQ(expectedParams, cache.GetRecord(params).bindIndex);
    EXPECT_EQ(expectedOther, cache.GetRecord(other).bindIndex);
    EXPECT_NE(expectedParams, expectedOther);

    // A named update fills the entry of that name and size; the same bytes again leave it clean.
    float values[16];
    // The values 1 to 16 differ from a zeroed shadow, so the first update is a real change.
    // Sixteen floats make the 64 bytes that select the Params entry.
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<float>(i + 1);
    d->UpdateConstantBuffer("Params", GfxBytes(values, sizeof(values)));
    EXPECT_EQ(0, std::memcmp(values, cache.GetRecord(params).shadow.data(), sizeof(values)));
    EXPECT_TRUE(cache.GetRecord(params).dirty);
    cache.Apply(2, false);
    d->UpdateConstantBuffer("Params", GfxBytes(values, sizeof(values)));
    EXPECT_FALSE(cache.GetRecord(params).dirty) << "unchanged bytes cost no upload";
    // The addresses are compared: the device hands out the entry's shadow itself, not a copy.
    EXPECT_EQ(&cache.GetRecord(params).shadow, d->GetConstantBufferBytes("Params"));

    // Setting a program again starts from unbound entries; remapping moves a binding point.
    const uint64_t from = ConstantBufferCache::MakeKey(64, static_cast<uint32_t>(PropertyNameToID("Params")));
    const uint64_t to = ConstantBufferCache::MakeKey(128, static_cast<uint32_t>(PropertyNameToID("ParamsInstanced")));
    // The program has no ParamsInstanced block, so the entry found afterwards does not come from
    // it: remapping makes the target entry when needed and then moves the binding point.
    d->RemapConstantBuffersForInstancing(&from, &to, 1, 2);
    const uint32_t instanced = cache.Find(to);
    ASSERT_NE(ConstantBufferCache::kNotFound, instanced);
    EXPECT_EQ(expectedParams, cache.GetRecord(instanced).bindIndex);
    EXPECT_EQ(-1, cache.GetRecord(params).bindIndex);
    // Clearing the program first makes the next call a real change of program. The instanced entry
    // must then lose its point, or it would share one with Params.
    d->SetShaders(nullptr);
    d->SetShaders(p.get());
    EXPECT_EQ(-1, cache.GetRecord(instanced).bindIndex);
    EXPECT_EQ(expectedParams, cache.GetRecord(params).bindIndex);

    // The device-level resize of the engine's instancing moves the binding and records the bound
    // instance count; the swapped call with 0 moves it back.
    GfxDevice& device = *d;
    device.ResizeInstancingBuffers(&from, &to, 1, 32);
    EXPECT_EQ(expectedParams, cache.GetRecord(instanced).bindIndex);
    EXPECT_EQ(-1, cache.GetRecord(params).bindIndex);
    EXPECT_EQ(32, d->GetInstancingArraySize());
    // Source and target are swapped, so the point returns to Params, and the count of 0 is
    // recorded as the array size.
    device.ResizeInstancingBuffers(&to, &from, 1, 0);
    EXPECT_EQ(expectedParams, cache.GetRecord(params).bindIndex);
    EXPECT_EQ(-1, cache.GetRecord(instanced).bindIndex);
    EXPECT_EQ(0, d->GetInstancingArraySize());

    // Eye links before any of the three blocks exists.
    d->BindStereoConstantBuffers("EyeL", "EyeR", "EyeBoth", 32);
    const uint32_t both = cache.Find(ConstantBufferCache::MakeKey(32, static_cast<uint32_t>(PropertyNameToID("EyeBoth"))));
    const uint32_t left = cache.Find(ConstantBufferCache::MakeKey(32, static_cast<uint32_t>(PropertyNameToID("EyeL"))));
    const uint32_t right = cache.Find(ConstantBufferCache::MakeKey(32, static_cast<uint32_t>(PropertyNameToID("EyeR"))));
    ASSERT_NE(ConstantBufferCache::kNotFound, both);
    ASSERT_NE(ConstantBufferCache::kNotFound, left);
    ASSERT_NE(ConstantBufferCache::kNotFound, right);
    EXPECT_EQ(&cache.GetRecord(left), cache.GetRecord(both).eyeVariants[0]);
    EXPECT_EQ(&cache.GetRecord(right), cache.GetRecord(both).eyeVariants[1]);
    // Unset while the program still exists, because p is destroyed before the device at the end of
    // the scope.
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("device blocks"));
}
