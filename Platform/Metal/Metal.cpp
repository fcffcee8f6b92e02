/*
 * Emulates the Metal API in ordinary memory: buffers and textures are byte vectors, and the calls
 * made on them are written to a log held by the device. A process-wide configuration decides
 * whether a device exists and which classes and selectors it has, so it is set before
 * CreateSystemDefaultDevice copies it into a new Device. The device's factory methods check their
 * arguments, log the outcome and return null for what they refuse. Objects take their name from
 * the device and keep a plain pointer to it for logging, so the device must outlive them. Breaches
 * of the API's rules go through CallLog::Misuse, which counts them and also reports them to a
 * replaceable error function.
 */
#include "Platform/Metal/Metal.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace mtl
{
namespace
{
// Atomic because any thread may report an error while another replaces the function. Null selects
// stderr.
std::atomic<ErrorLogFunction> gMetalErrorLog{nullptr};

void ReportMetalError(const char* file, int line, const std::string& message)
{
    // Loaded once into a local, so the function tested is the one called even if it is replaced in
    // between. The text passed to it lives only until the call returns.
    if (ErrorLogFunction log = gMetalErrorLog.load(std::memory_order_acquire))
        log(file, line, message.c_str());
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}
}

// A macro, so that file and line name the place that reports and not the helper.
#define METAL_ERROR(message) ReportMetalError(__FILE__, __LINE__, (message))

// Hands back the previous function so that a caller can restore it later; passing null returns to
// stderr.
ErrorLogFunction SetErrorLogFunction(ErrorLogFunction function) { return gMetalErrorLog.exchange(function, std::memory_order_acq_rel); }

// Zero marks a format that cannot be stored: newTextureWithDescriptor refuses it and LevelData
// returns null for it. A format added here becomes usable by both at once.
uint32_t BytesPerPixel(uint32_t format)
{
    switch (format)
    {
        case PixelFormatA8Unorm: case PixelFormatR8Unorm: case PixelFormatR8Unorm_sRGB: case PixelFormatStencil8: return 1;
        case PixelFormatR16Unorm: case PixelFormatR16Float: case PixelFormatRG8Unorm: case PixelFormatRG8Unorm_sRGB: case PixelFormatB5G6R5Unorm:
        case PixelFormatA1BGR5Unorm: case PixelFormatABGR4Unorm: case PixelFormatDepth16Unorm:
            return 2;
        case PixelFormatR32Uint: case PixelFormatR32Float: case PixelFormatRG16Unorm: case PixelFormatRG16Float: case PixelFormatRGBA8Unorm:
        case PixelFormatRGBA8Unorm_sRGB: case PixelFormatBGRA8Unorm: case PixelFormatBGRA8Unorm_sRGB: case PixelFormatRGB10A2Unorm:
        case PixelFormatRG11B10Float: case PixelFormatRGB9E5Float: case PixelFormatDepth32Float: case PixelFormatBGR10_XR:
        case PixelFormatBGR10_XR_sRGB:
            return 4;
        case PixelFormatRG32Uint: case PixelFormatRG32Float: case PixelFormatRGBA16Unorm: case PixelFormatRGBA16Uint: case PixelFormatRGBA16Float:
        case PixelFormatDepth32Float_Stencil8: case PixelFormatBGRA10_XR: case PixelFormatBGRA10_XR_sRGB:
            return 8;
        case PixelFormatRGBA32Uint: case PixelFormatRGBA32Float: return 16;
        default: return 0;
    }
}

// ---- Autorelease pools -------------------------------------------------------------------------

namespace
{
// One stack per thread, innermost pool last. It needs no lock, but a pool catches only objects
// autoreleased on its own thread and must be destroyed on the thread that created it.
std::vector<std::vector<std::shared_ptr<void>>>& AutoreleaseStack()
{
    thread_local std::vector<std::vector<std::shared_ptr<void>>> stack;
    return stack;
}
}

AutoreleasePool::AutoreleasePool() { AutoreleaseStack().emplace_back(); }

// Takes whatever entry is on top, not one tied to this instance, so pools must end in the reverse
// order of their creation, as nested scopes do.
AutoreleasePool::~AutoreleasePool()
{
    // Objects are released after the pool has left the stack: their destructors may autorelease.
    std::vector<std::shared_ptr<void>> held = std::move(AutoreleaseStack().back());
    AutoreleaseStack().pop_back();
    // Destructors run here. What they autorelease goes to the enclosing pool, or is dropped at
    // once if this was the outermost one.
    held.clear();
}

// The innermost pool takes over the reference. With no pool on this thread the reference ends with
// this call, so the object dies unless something else holds it.
void AutoreleasePool::Autorelease(std::shared_ptr<void> object)
{
    if (!AutoreleaseStack().empty())
        AutoreleaseStack().back().push_back(std::move(object));
}

int AutoreleasePool::Depth() { return (int)AutoreleaseStack().size(); }

// Counts references in the innermost pool only; an object autoreleased twice counts twice.
size_t AutoreleasePool::HeldObjects() { return AutoreleaseStack().empty() ? 0 : AutoreleaseStack().back().size(); }

// ---- Configuration and runtime probes ------------------------------------------------------------

namespace
{
// Guards the configuration, the added methods and the runtime log together. It is not recursive,
// so code holding it must not call ClassExists, RespondsToSelector or another function that locks
// it.
std::mutex& RuntimeMutex()
{
    static std::mutex m;
    return m;
}
// Null means that the system has no Metal device: creation then returns null and the class and
// selector probes answer false.
std::unique_ptr<FakeDeviceConfig>& ConfiguredDevice()
{
    static std::unique_ptr<FakeDeviceConfig> config;
    return config;
}
// Methods added at run time ("Class selector").
std::set<std::string>& AddedMethods()
{
    static std::set<std::string> added;
    return added;
}
std::vector<std::string>& RuntimeLog()
{
    static std::vector<std::string> log;
    return log;
}
}

FakeDeviceConfig FakeDeviceConfig::None() { return FakeDeviceConfig(); }
FakeDeviceConfig FakeDeviceConfig::F1()
{
    FakeDeviceConfig c;
    c.featureSets = {1};
    return c;
}
// Feature set 7 is what newRenderPipelineStateWithDescriptor asks for before it accepts a vertex
// function with a patch type, so this preset can build tessellation pipelines while F1 and F5
// cannot.
FakeDeviceConfig FakeDeviceConfig::F4F7()
{
    FakeDeviceConfig c;
    c.featureSets = {4, 7};
    return c;
}
FakeDeviceConfig FakeDeviceConfig::F5()
{
    FakeDeviceConfig c;
    c.featureSets = {5};
    return c;
}

// The configuration is copied, so the caller's may go away afterwards; null removes the device.
// Devices created earlier keep their own copy.
void SetFakeDeviceConfig(const FakeDeviceConfig* config)
{
    std::lock_guard<std::mutex> lock(RuntimeMutex());
    ConfiguredDevice() = config ? std::make_unique<FakeDeviceConfig>(*config) : nullptr;
    // Methods added for the previous configuration must not answer for selectors the new one lists
    // as missing.
    AddedMethods().clear();
}

std::shared_ptr<Device> CreateSystemDefaultDevice()
{
    FakeDeviceConfig config;
    {
        std::lock_guard<std::mutex> lock(RuntimeMutex());
        if (!ConfiguredDevice())
            return nullptr;
        // Copied under the lock, while the device is built after its release, so the Device
        // constructor never runs with the runtime mutex held. Each call makes a separate device
        // with its own log and numbering.
        config = *ConfiguredDevice();
    }
    return std::make_shared<Device>(config);
}

bool ClassExists(const std::string& className)
{
    std::lock_guard<std::mutex> lock(RuntimeMutex());
    // The missing set mixes two kinds of key: a bare class name hides the whole class, and "Class
    // selector" hides one method.
    return ConfiguredDevice() && ConfiguredDevice()->missing.count(className) == 0;
}

// Anything not listed as missing is taken to exist, so an unknown selector answers true. A missing
// class wins over added methods. With "MTLDevice supportsTextureSampleCount:" listed as missing,
// the answer is false until AddMethod is called with that class and selector, then true.
bool RespondsToSelector(const std::string& className, const std::string& selector)
{
    std::lock_guard<std::mutex> lock(RuntimeMutex());
    if (!ConfiguredDevice() || ConfiguredDevice()->missing.count(className))
        return false;
    const std::string key = className + " " + selector;
    return ConfiguredDevice()->missing.count(key) == 0 || AddedMethods().count(key) != 0;
}

void AddMethod(const std::string& className, const std::string& selector, const std::string& typeEncoding)
{
    std::lock_guard<std::mutex> lock(RuntimeMutex());
    // Only the name is recorded, which is enough to turn the probe's answer. Adding the same
    // method again leaves the set as it is but is logged again.
    AddedMethods().insert(className + " " + selector);
    RuntimeLog().push_back("addMethod " + className + " " + selector + " " + typeEncoding);
}

// ---- Call log ----------------------------------------------------------------------------------------

void CallLog::Add(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.push_back(line);
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on logging.
std::vector<std::string> CallLog::Lines() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Lines;
}

// Plain substring search that keeps the order of the calls; an empty text matches every line.
std::vector<std::string> CallLog::Matching(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> out;
    for (const std::string& l : m_Lines)
        if (l.find(text) != std::string::npos)
            out.push_back(l);
    return out;
}

// Removes the lines only; the misuse count carries on.
void CallLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.clear();
}

// The log's mutex is not held here, since Add takes it itself. That also lets the error function
// read the log, which by then contains this line.
void CallLog::Misuse(const std::string& what)
{
    m_Misuse.fetch_add(1);
    Add("MISUSE " + what);
    METAL_ERROR("Metal misuse: " + what);
}

// ---- Objects --------------------------------------------------------------------------------------------

Object::Object(Device* device, const char* kind) : m_Device(device), m_Name(device ? device->NextName(kind) : std::string(kind)) {}

void Object::setLabel(const std::string& label)
{
    m_Label = label;
    Log("setLabel \"" + label + "\"");
}

void Object::Log(const std::string& call) const
{
    // An object may have no device, such as a layer before setDevice; its calls are then not
    // recorded. An object constructed that way also keeps its bare kind as its name, without a
    // number.
    if (m_Device)
        m_Device->Log().Add(m_Name + " " + call);
}

Buffer::Buffer(Device* device, size_t length, uint32_t options) : Object(device, "Buffer"), m_Bytes(length, 0), m_Options(options) {}

void Buffer::didModifyRange(size_t location, size_t length)
{
    // The second test catches a sum that wraps around: a location 4 below the top of the size_t
    // range plus a length of 8 gives 4, which would pass the first test. A bad range is reported,
    // and the call is logged either way.
    if (location + length > m_Bytes.size() || location + length < location)
        m_Device->Log().Misuse(m_Name + " didModifyRange past the end");
    Log("didModifyRange " + std::to_string(location) + " " + std::to_string(length));
}

TextureDescriptor TextureDescriptor::Texture2D(uint32_t format, uint32_t width, uint32_t height, bool mipmapped)
{
    TextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    if (mipmapped)
    {
        // Halves the larger side until it reaches 1, counting the full-size level as the first.
        // For 256x100 that is 8 halvings and so 9 levels; for 5x3 it goes 5, 2, 1 and gives 3.
        uint32_t levels = 1;
        for (uint32_t s = std::max(width, height); s > 1; s >>= 1)
            ++levels;
        d.mipmapLevelCount = levels;
    }
    return d;
}

// Makes one zeroed block for all slices, levels and samples. The descriptor is kept twice because
// a view later replaces m_Desc with its own shape, while m_StorageDesc must go on describing how
// the bytes are laid out.
Texture::Texture(Device* device, const TextureDescriptor& desc, bool framebufferOnly)
    : Object(device, "Texture"), m_Desc(desc), m_FramebufferOnly(framebufferOnly), m_Storage(std::make_shared<Storage>()), m_StorageDesc(desc)
{
    size_t total = 0;
    // A 4x4 texture of 4-byte pixels with 3 levels needs 64 + 16 + 4 = 84 bytes per slice, and as
    // a cube 6 times that, 504.
    for (uint32_t level = 0; level < desc.mipmapLevelCount; ++level)
        total += LevelBytes(level) * std::max(1u, desc.sampleCount);
    total *= SliceCount();
    m_Storage->bytes.assign(total, 0);
}

// A cube's faces count as slices, so a cube array with arrayLength 2 has 12. The depth of a 3D
// texture is not counted here; it is part of the level size.
uint32_t Texture::SliceCount() const
{
    const uint32_t faces = (m_Desc.textureType == TextureTypeCube || m_Desc.textureType == TextureTypeCubeArray) ? 6 : 1;
    return faces * std::max(1u, m_Desc.arrayLength);
}

// Bytes of one level in one slice for a single sample; callers multiply by the sample count where
// they need them all. The cast comes first so that the product is not computed in 32 bits.
size_t Texture::LevelBytes(uint32_t level) const
{
    return (size_t)LevelWidth(level) * LevelHeight(level) * LevelDepth(level) * Bpp();
}

// Works from the storage descriptor, because a view's own sizes are already reduced. With a 4x4
// texture of 4-byte pixels and 3 levels (64, 16 and 4 bytes, 84 per slice), level 1 of slice 1
// starts at 84 + 64 = 148. A view based at level 1 and slice 1 reaches the same 148 with level 0
// and slice 0.
size_t Texture::Offset(uint32_t level, uint32_t slice, uint32_t sample) const
{
    // Storage order of the owning texture: slice, then level, then sample.
    const TextureDescriptor& d = m_StorageDesc;
    auto levelBytes = [&](uint32_t l) {
        const uint32_t w = std::max(1u, d.width >> l), h = std::max(1u, d.height >> l);
        const uint32_t z = d.textureType == TextureType3D ? std::max(1u, d.depth >> l) : 1u;
        return (size_t)w * h * z * BytesPerPixel(d.pixelFormat) * std::max(1u, d.sampleCount);
    };
    size_t perSlice = 0;
    for (uint32_t l = 0; l < d.mipmapLevelCount; ++l)
        perSlice += levelBytes(l);
    size_t offset = perSlice * (slice + m_BaseSlice);
    for (uint32_t l = 0; l < level + m_BaseLevel; ++l)
        offset += levelBytes(l);
    // levelBytes covers all samples of the level, so the division gives the size of one sample's
    // plane. Each sample is stored as a whole image, not interleaved per pixel.
    return offset + sample * (levelBytes(level + m_BaseLevel) / std::max(1u, d.sampleCount));
}

uint8_t* Texture::LevelData(uint32_t level, uint32_t slice, uint32_t sample)
{
    return const_cast<uint8_t*>(static_cast<const Texture*>(this)->LevelData(level, slice, sample));
}

const uint8_t* Texture::LevelData(uint32_t level, uint32_t slice, uint32_t sample) const
{
    if (level >= m_Desc.mipmapLevelCount || slice >= SliceCount() || sample >= std::max(1u, m_Desc.sampleCount) || Bpp() == 0)
        return nullptr;
    const size_t offset = Offset(level, slice, sample);
    // The index checks above use this texture's own descriptor, but the offset comes from the
    // storage layout. This compares the result with the bytes that really exist, which matters for
    // views whose shape differs from the storage.
    if (offset + LevelBytes(level) > m_Storage->bytes.size())
        return nullptr;
    return m_Storage->bytes.data() + offset;
}

namespace
{
bool RegionInside(const Texture& t, const Region& r, uint32_t level)
{
    // Widened to 64 bits before adding: an origin of 4294967295 plus a width of 2 would wrap to 1
    // in 32 bits and look valid. A depth of 0 counts as 1, as in CopyLinear.
    const uint64_t w = t.LevelWidth(level), h = t.LevelHeight(level), d = t.LevelDepth(level);
    return (uint64_t)r.origin.x + r.size.width <= w && (uint64_t)r.origin.y + r.size.height <= h &&
           (uint64_t)r.origin.z + std::max(1u, r.size.depth) <= d;
}
}

// One routine serves both directions so that upload and readback agree on the addressing. All
// checks come before the first memcpy, so a false result means that nothing was copied.
bool Texture::CopyLinear(const Region& region, uint32_t level, uint32_t slice, uint8_t* linear, size_t bytesPerRow, size_t bytesPerImage, bool toTexture) const
{
    const uint8_t* base = LevelData(level, slice);
    const size_t rowBytes = (size_t)region.size.width * Bpp();
    if (!base || !linear || !RegionInside(*this, region, level) || bytesPerRow < rowBytes)
        return false;
    const uint32_t depth = std::max(1u, region.size.depth);
    // Zero stands for images that follow each other directly: with a row stride of 32 bytes and 2
    // rows, the next image starts at byte 64.
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * region.size.height;
    // Rows on the texture side are packed at the level's full width, whatever the region's width
    // or the caller's row stride.
    const size_t pitch = (size_t)LevelWidth(level) * Bpp();
    const size_t image = pitch * LevelHeight(level);
    uint8_t* texels = const_cast<uint8_t*>(base);
    for (uint32_t z = 0; z < depth; ++z)
        for (uint32_t y = 0; y < region.size.height; ++y)
        {
            // In an 8x8 level of 4-byte pixels the pitch is 32, so for origin (2,3) the row y = 1
            // starts at 4 * 32 + 2 * 4 = 136.
            uint8_t* texRow = texels + (region.origin.z + z) * image + (region.origin.y + y) * pitch + (size_t)region.origin.x * Bpp();
            uint8_t* linRow = linear + z * bytesPerImage + y * bytesPerRow;
            std::memcpy(toTexture ? texRow : linRow, toTexture ? linRow : texRow, rowBytes);
        }
    return true;
}

bool Texture::CpuAccess(const char* call, const Region& region, uint32_t level, uint32_t slice, uint8_t* bytes, size_t bytesPerRow, size_t bytesPerImage,
                        bool write) const
{
    // Logged before the checks, so a refused call shows up too, followed by its misuse line.
    Log(std::string(call) + " " + std::to_string(region.origin.x) + "," + std::to_string(region.origin.y) + " " + std::to_string(region.size.width) + "x" +
        std::to_string(region.size.height) + " level " + std::to_string(level) + " slice " + std::to_string(slice));
    // Framebuffer-only, private and multisampled textures have no CPU access. The test below stops
    // at this flag, so no bytes move for them.
    const bool cpuVisible = !m_FramebufferOnly && m_Desc.storageMode != StorageModePrivate && m_Desc.sampleCount <= 1;
    if (!cpuVisible || !CopyLinear(region, level, slice, bytes, bytesPerRow, bytesPerImage, write))
    {
        m_Device->Log().Misuse(m_Name + " " + call + " outside the texture or on a texture without CPU access");
        return false;
    }
    return true;
}

bool Texture::replaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow, size_t bytesPerImage)
{
    // The const is cast away only to share the parameter with getBytes; with the write flag set,
    // the caller's bytes are only read.
    return CpuAccess("replaceRegion", region, level, slice, const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes)), bytesPerRow, bytesPerImage, true);
}

bool Texture::getBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const Region& region, uint32_t level, uint32_t slice) const
{
    return CpuAccess("getBytes", region, level, slice, static_cast<uint8_t*>(bytes), bytesPerRow, bytesPerImage, false);
}

std::shared_ptr<Texture> Texture::newTextureView(uint32_t pixelFormat, uint32_t textureType, uint32_t firstLevel, uint32_t levelCount, uint32_t firstSlice,
                                                 uint32_t sliceCount)
{
    Log("newTextureView format " + std::to_string(pixelFormat) + " type " + std::to_string(textureType) + " levels " + std::to_string(firstLevel) + "+" +
        std::to_string(levelCount) + " slices " + std::to_string(firstSlice) + "+" + std::to_string(sliceCount));
    // Views reuse the same bytes, so a pixel of another size would shift every offset. The level
    // and slice ranges count from this texture, which may itself be a view.
    if (BytesPerPixel(pixelFormat) != Bpp() || levelCount == 0 || sliceCount == 0 || firstLevel + levelCount > m_Desc.mipmapLevelCount ||
        firstSlice + sliceCount > SliceCount())
    {
        m_Device->Log().Misuse(m_Name + " newTextureView outside the texture or of another pixel size");
        return nullptr;
    }
    TextureDescriptor d = m_Desc;
    d.pixelFormat = pixelFormat;
    d.textureType = textureType;
    d.width = LevelWidth(firstLevel);
    d.height = LevelHeight(firstLevel);
    d.depth = LevelDepth(firstLevel);
    d.mipmapLevelCount = levelCount;
    const bool cube = textureType == TextureTypeCube || textureType == TextureTypeCubeArray;
    // Cube arrays are measured in cubes: 12 slices give 2, which SliceCount turns back into 12.
    d.arrayLength = cube ? std::max(1u, sliceCount / 6) : sliceCount;
    // Built from a default descriptor because the constructor allocates storage for what it is
    // given; that block is replaced by the shared one just below. Writes through the view and
    // through this texture therefore show up in each other.
    auto view = std::make_shared<Texture>(m_Device, TextureDescriptor{}, m_FramebufferOnly);
    view->m_Desc = d;
    view->m_Storage = m_Storage;
    view->m_StorageDesc = m_StorageDesc;
    // The bases add up, so a view at level 1 of a view at level 2 reads level 3 of the storage.
    view->m_BaseLevel = m_BaseLevel + firstLevel;
    view->m_BaseSlice = m_BaseSlice + firstSlice;
    return view;
}

// ---- Libraries ----------------------------------------------------------------------------------------------

std::vector<std::string> Library::functionNames() const
{
    std::vector<std::string> names;
    for (const auto& f : functions)
        names.push_back(f->name);
    return names;
}

// Returns the library's own function object, not a copy, and null when the name is unknown. The
// request is logged in both cases.
std::shared_ptr<Function> Library::newFunctionWithName(const std::string& name) const
{
    Log("newFunctionWithName \"" + name + "\"");
    for (const auto& f : functions)
        if (f->name == name)
            return f;
    return nullptr;
}

// ---- Device -------------------------------------------------------------------------------------------------------

Device::Device(const FakeDeviceConfig& config) : m_Config(config), m_Gpu(std::make_unique<GpuTimeline>()) {}

Device::~Device()
{
    // Ends the timeline explicitly while the log, the configuration and the other members are
    // still alive, whatever order they are declared in.
    m_Gpu.reset();
}

// All kinds draw from one counter, so a number is unique within a device: after "Buffer#3" the
// next texture is "Texture#4".
std::string Device::NextName(const char* kind) { return std::string(kind) + "#" + std::to_string(m_NextId.fetch_add(1)); }

bool Device::supportsFeatureSet(int set) const
{
    const bool yes = m_Config.featureSets.count(set) != 0;
    // The query is const but still has to be logged. Internal queries leave a line as well, such
    // as the one made when a tessellation pipeline is created.
    const_cast<CallLog&>(m_Log).Add("Device supportsFeatureSet " + std::to_string(set) + " -> " + (yes ? "YES" : "NO"));
    return yes;
}

// Normally the configured sample counts decide. If the configuration lists this selector as
// missing, the call is a misuse until AddMethod has supplied it, and the configured counts are
// then ignored: with counts 1, 2 and 4, asking for 2 gives YES in the first case and NO in the
// second.
bool Device::supportsTextureSampleCount(uint32_t count) const
{
    if (m_Config.missing.count("MTLDevice supportsTextureSampleCount:"))
    {
        // Only a shim can answer: YES for 1 and 4.
        if (!RespondsToSelector("MTLDevice", "supportsTextureSampleCount:"))
        {
            const_cast<CallLog&>(m_Log).Misuse("supportsTextureSampleCount: sent to a device that does not respond to it");
            return false;
        }
        return count == 1 || count == 4;
    }
    return m_Config.sampleCounts.count((int)count) != 0;
}

std::shared_ptr<CommandQueue> Device::newCommandQueue()
{
    auto q = std::make_shared<CommandQueue>(this);
    m_Log.Add("Device newCommandQueue -> " + q->Name());
    return q;
}

// A length of 0 yields null and an error report, but does not count as misuse.
std::shared_ptr<Buffer> Device::newBufferWithLength(size_t length, uint32_t options)
{
    if (length == 0)
    {
        m_Log.Add("Device newBufferWithLength 0 -> nil");
        METAL_ERROR("Metal: a buffer of length 0 cannot be created");
        return nullptr;
    }
    auto b = std::make_shared<Buffer>(this, length, options);
    m_Log.Add("Device newBufferWithLength " + std::to_string(length) + " options " + std::to_string(options) + " -> " + b->Name());
    return b;
}

std::shared_ptr<Buffer> Device::newBufferWithBytes(const void* bytes, size_t length, uint32_t options)
{
    auto b = newBufferWithLength(length, options);
    // Null bytes are accepted and leave the buffer filled with zeros.
    if (b && bytes)
        std::memcpy(b->contents(), bytes, length);
    return b;
}

std::shared_ptr<Texture> Device::newTextureWithDescriptor(const TextureDescriptor& d)
{
    std::string desc = "type " + std::to_string(d.textureType) + " format " + std::to_string(d.pixelFormat) + " " + std::to_string(d.width) + "x" +
                       std::to_string(d.height) + "x" + std::to_string(d.depth) + " mips " + std::to_string(d.mipmapLevelCount) + " array " +
                       std::to_string(d.arrayLength) + " samples " + std::to_string(d.sampleCount) + " usage " + std::to_string(d.usage) + " storage " +
                       std::to_string(d.storageMode);
    const bool multisample = d.textureType == TextureType2DMultisample;
    uint32_t maxLevels = 1;
    // The longest of the three sides sets the limit: 16x4x1 allows 5 levels (16, 8, 4, 2, 1), and
    // a descriptor asking for 6 is refused.
    for (uint32_t s = std::max(d.width, std::max(d.height, d.depth)); s > 1; s >>= 1)
        ++maxLevels;
    // A multisample texture needs a sample count the configuration lists, and every other type
    // needs exactly 1. Zero sizes and formats of unknown pixel size are refused here, before any
    // storage is allocated.
    const bool bad = d.width == 0 || d.height == 0 || d.depth == 0 || d.arrayLength == 0 || d.mipmapLevelCount == 0 || d.mipmapLevelCount > maxLevels ||
                     BytesPerPixel(d.pixelFormat) == 0 || (multisample ? m_Config.sampleCounts.count((int)d.sampleCount) == 0 : d.sampleCount != 1) ||
                     d.width > 16384 || d.height > 16384;
    if (bad)
    {
        m_Log.Add("Device newTextureWithDescriptor " + desc + " -> nil");
        METAL_ERROR("Metal: texture descriptor not supported (" + desc + ")");
        return nullptr;
    }
    auto t = std::make_shared<Texture>(this, d);
    m_Log.Add("Device newTextureWithDescriptor " + desc + " -> " + t->Name());
    return t;
}

std::shared_ptr<SamplerState> Device::newSamplerStateWithDescriptor(const SamplerDescriptor& d)
{
    auto s = std::make_shared<SamplerState>(this, d);
    m_Log.Add("Device newSamplerState filter " + std::to_string(d.minFilter) + "/" + std::to_string(d.magFilter) + "/" + std::to_string(d.mipFilter) +
              " address " + std::to_string(d.sAddressMode) + "/" + std::to_string(d.tAddressMode) + "/" + std::to_string(d.rAddressMode) + " aniso " +
              std::to_string(d.maxAnisotropy) + " compare " + std::to_string(d.compareFunction) + " -> " + s->Name());
    return s;
}

std::shared_ptr<DepthStencilState> Device::newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& d)
{
    auto s = std::make_shared<DepthStencilState>(this, d);
    m_Log.Add("Device newDepthStencilState compare " + std::to_string(d.depthCompareFunction) + " write " + std::to_string(d.depthWriteEnabled) +
              " -> " + s->Name());
    return s;
}

std::shared_ptr<Library> Device::newLibraryWithSource(const std::string& source, const CompileOptions& options, std::string* error)
{
    // Macros are prepended as definitions, the way the compiler sees them.
    std::string text;
    std::string macros;
    for (const auto& [name, value] : options.preprocessorMacros)
    {
        text += "#define " + name + " " + value + "\n";
        macros += " " + name + "=" + value;
    }
    if (!macros.empty())
        m_Log.Add("Device compile options fastMath " + std::to_string(options.fastMathEnabled) + " macros" + macros);
    // The error text is written only on failure and only if the caller passed a string, so a
    // caller should test the returned pointer and not the string.
    CompileResult r = CompileShaderSource(this, text + source);
    if (!r.ok)
    {
        m_Log.Add("Device newLibraryWithSource -> nil: " + r.error);
        if (error)
            *error = r.error;
        return nullptr;
    }
    auto lib = std::make_shared<Library>(this);
    lib->functions = std::move(r.functions);
    std::string names;
    for (const auto& f : lib->functions)
        names += " " + f->name;
    m_Log.Add("Device newLibraryWithSource ->" + names + " " + lib->Name());
    return lib;
}

std::shared_ptr<RenderPipelineState> Device::newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& d, std::string* error)
{
    std::string fail;
    // The order matters: the later branches read the vertex function, so its null check comes
    // first. The feature set query comes last because it writes to the log, and so appears only
    // for vertex functions with a patch type. A missing fragment function is allowed and logged as
    // "-".
    if (!d.vertexFunction || d.vertexFunction->functionType != FunctionTypeVertex)
        fail = "the pipeline has no vertex function";
    else if (d.fragmentFunction && d.fragmentFunction->functionType != FunctionTypeFragment)
        fail = "the fragment function is not a fragment function";
    else if (d.vertexFunction->patchType != PatchTypeNone && !supportsFeatureSet(7))
        fail = "tessellation is not supported on this device";
    if (!fail.empty())
    {
        m_Log.Add("Device newRenderPipelineState -> nil: " + fail);
        if (error)
            *error = fail;
        return nullptr;
    }
    auto p = std::make_shared<RenderPipelineState>(this, d);
    std::string formats;
    // Each color attachment is logged as its format number, with a "b" added when blending is on.
    for (const auto& c : d.colorAttachments)
        formats.append(" ").append(std::to_string(c.pixelFormat)).append(c.blendingEnabled ? "b" : "");
    m_Log.Add("Device newRenderPipelineState " + d.vertexFunction->name + "/" + (d.fragmentFunction ? d.fragmentFunction->name : "-") + " colors" + formats +
              " depth " + std::to_string(d.depthAttachmentPixelFormat) + " stencil " + std::to_string(d.stencilAttachmentPixelFormat) + " samples " +
              std::to_string(d.sampleCount) + " -> " + p->Name());
    return p;
}

std::shared_ptr<ComputePipelineState> Device::newComputePipelineStateWithFunction(const std::shared_ptr<Function>& function, std::string* error)
{
    ComputePipelineDescriptor d;
    d.computeFunction = function;
    // Goes through the descriptor version so that both ways share the same check and log line.
    return newComputePipelineStateWithDescriptor(d, error);
}

std::shared_ptr<ComputePipelineState> Device::newComputePipelineStateWithDescriptor(const ComputePipelineDescriptor& d, std::string* error)
{
    if (!d.computeFunction || d.computeFunction->functionType != FunctionTypeKernel)
    {
        m_Log.Add("Device newComputePipelineState -> nil: no kernel function");
        if (error)
            *error = "the pipeline has no kernel function";
        return nullptr;
    }
    auto p = std::make_shared<ComputePipelineState>(this, d);
    m_Log.Add("Device newComputePipelineState " + d.computeFunction->name + " -> " + p->Name());
    return p;
}

// ---- Layer -----------------------------------------------------------------------------------------------------

Drawable::Drawable(Device* device, MetalLayer* layer, std::shared_ptr<Texture> texture) : Object(device, "Drawable"), m_Layer(layer), m_Texture(std::move(texture)) {}

void Drawable::present()
{
    Log("present");
    // The exchange lets only the first call hand over the texture, even if two threads present at
    // once; later calls are just logged. The layer is held by plain pointer, so it must still
    // exist when its drawable is presented.
    if (!m_Presented.exchange(true) && m_Layer)
        m_Layer->OnPresented(m_Texture);
}

MetalLayer::MetalLayer(Device* device) : Object(device, "MetalLayer") {}

void MetalLayer::setDevice(const std::shared_ptr<Device>& device)
{
    // The base class keeps only a plain pointer, so this shared reference is what keeps the
    // layer's device alive. Setting null makes nextDrawable return null.
    m_LayerDevice = device;
    m_Device = device.get();
}

std::shared_ptr<Drawable> MetalLayer::nextDrawable()
{
    // No device, a configuration without drawables or a zero size all give null, so callers must
    // be ready to skip a frame.
    if (!m_Device || !m_Device->Config().drawablesAvailable || drawableWidth == 0 || drawableHeight == 0)
    {
        if (m_Device)
            Log("nextDrawable -> nil");
        return nullptr;
    }
    TextureDescriptor d = TextureDescriptor::Texture2D(pixelFormat, drawableWidth, drawableHeight, false);
    d.usage = TextureUsageRenderTarget;
    // Constructed directly because framebufferOnly is not part of the descriptor. The checks and
    // the log line of newTextureWithDescriptor therefore do not apply to drawables.
    auto texture = std::make_shared<Texture>(m_Device, d, framebufferOnly);
    auto drawable = std::make_shared<Drawable>(m_Device, this, texture);
    // Counts only the drawables handed out, not the refused requests.
    ++m_NextCount;
    Log("nextDrawable -> " + drawable->Name() + " " + texture->Name());
    return drawable;
}

std::vector<std::shared_ptr<Texture>> MetalLayer::PresentedTextures() const
{
    // The list is copied under the lock, but the textures in it are shared with the layer.
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Presented;
}

void MetalLayer::OnPresented(const std::shared_ptr<Texture>& texture)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The shared reference keeps the image readable after its drawable is gone. Textures are
    // listed in the order they were presented.
    m_Presented.push_back(texture);
}
} // namespace mtl
