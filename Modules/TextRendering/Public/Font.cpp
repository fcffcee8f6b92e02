/*
 * Implements the font asset at run time: keyed glyph lookup, the stored form, and one shared copy
 * of each distinct font file in memory. Font::Transfer fills the FontImpl, then AwakeFromLoad
 * scales converted grid fonts, builds the glyph cache and, for dynamic fonts, opens faces and
 * rebuilds the texture. Lookups turn a character code into a key with MakeKey and search
 * m_CharacterCache by halving, so that cache must stay sorted and free of equal keys. Font bytes
 * are either owned by m_FontData or borrowed from a registry behind a mutex; owns_data() tells the
 * two apart, and a borrowed block has to be given back through ReleaseSharedFontData.
 */
#include "Modules/TextRendering/Public/Font.h"

#include "Modules/TextRendering/Public/FontImpl.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace TextRendering
{
namespace
{
// Answers 0 when no time manager exists, so glyphs can be stamped without one.
int FontCurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Float to int with NaN and out-of-range values clamped first (the cast is undefined otherwise).
int32_t FontClampedTruncate(float value)
{
    // NaN is the one value that differs from itself.
    if (!(value == value))
        return 0;
    // 2147483520 is the largest float below 2^31, so from here up the result is the largest int.
    if (value >= 2147483520.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return (-2147483647 - 1);
    return (int32_t)value;
}

// Largest grid a stored grid font may describe; bigger counts are corrupt data.
constexpr int32_t kFontMaxGridCells = 65536;
}

// Orders by the bytes of the first part, then its length, then the second part. A first part that
// is a prefix of the other sorts ahead of it: "ab" comes before "abc".
bool FontFaceKeyLess::operator()(const FontFaceKey& a, const FontFaceKey& b) const
{
    const size_t n = std::min(a.first.size(), b.first.size());
    const int c = n != 0 ? std::memcmp(a.first.data(), b.first.data(), n) : 0;
    if (c != 0)
        return c < 0;
    if (a.first.size() != b.first.size())
        return a.first.size() < b.first.size();
    return a.second < b.second;
}

// ---------------------------------------------------------------------------------------------
// FontImpl

FontImpl::FontImpl(Font& owner)
    : m_CharacterRects(kMemFont), m_FontData(kMemFont), m_FontNames(kMemFont), m_FallbackFonts(kMemFont), m_Owner(owner)
{
    m_FreePoints.insert(PackingPoint{0, 0});
    // Taken after the insert, because begin() of the still empty set would be its end.
    m_SearchPosition = m_FreePoints.begin();
    m_FaceCache = new FontFaceCache();
}

FontImpl::~FontImpl()
{
    // Open faces read the font bytes in place, so they are closed before the bytes are given back
    // below.
    if (m_FaceCache != nullptr)
        CloseFontFaces(*m_FaceCache);
    delete m_FaceCache;
    ReleaseSharedFontData();
}

namespace
{
    // One copy of each distinct font file the loaded fonts hold, with the number of fonts
    // pointing at it. Fonts are read on the loading thread and released on the main thread.
    struct SharedFontBytes
    {
        dynamic_array<char> bytes{kMemFont};
        // Counts the fonts using the copy, plus the temporary holds ReadFontData takes while it
        // compares.
        size_t users = 0;
    };

    // Never destroyed: a font released after the static destructors still finds its copy.
    struct SharedFontRegistry
    {
        // Guards the list and every users count in it.
        std::mutex lock;
        // Held by pointer so that each copy keeps its address when the list grows; ReadFontData
        // keeps such addresses while the lock is free.
        std::vector<std::unique_ptr<SharedFontBytes>> copies;

        // One use of a copy ends (the lock held); a copy no font uses goes.
        void DropUse(SharedFontBytes* shared)
        {
            if (--shared->users != 0)
                return;
            for (std::unique_ptr<SharedFontBytes>& copy : copies)
                if (copy.get() == shared)
                {
                    // The last copy takes the freed slot, so the list keeps no order. The list
                    // changes under the loop, which is why both this loop and the one in
                    // ReleaseSharedFontData return straight afterwards.
                    copy = std::move(copies.back());
                    copies.pop_back();
                    return;
                }
        }
    };
    SharedFontRegistry& SharedFonts()
    {
        // Initialization of a function-local static is thread-safe, so two threads may make the
        // first call at once.
        static SharedFontRegistry* registry = new SharedFontRegistry();
        return *registry;
    }
}

void FontImpl::SetFontData(const char* first, const char* last)
{
    // Must come first: a shared copy is found again by the address in m_FontData, which the
    // assignment replaces. The given range must therefore not lie in this font's own shared bytes,
    // which may be freed here. The new bytes stay private until ShareFontData is called.
    ReleaseSharedFontData();
    m_FontData.assign(first, last);
}

void FontImpl::ShareFontData()
{
    // Bytes that are already borrowed are skipped; otherwise a second call would count this font
    // twice.
    if (m_FontData.empty() || !m_FontData.owns_data())
        return;
    std::lock_guard<std::mutex> lock(SharedFonts().lock);
    for (const std::unique_ptr<SharedFontBytes>& shared : SharedFonts().copies)
    {
        // Different font files of one size differ within their first table records.
        if (shared->bytes.size() == m_FontData.size() && std::memcmp(shared->bytes.data(), m_FontData.data(), m_FontData.size()) == 0)
        {
            ++shared->users;
            // From here m_FontData only refers to the registry's block, and owns_data() is what
            // later tells that a use must be given back.
            m_FontData.assign_external(shared->bytes.data(), shared->bytes.data() + shared->bytes.size());
            return;
        }
    }
    // The first font with these bytes hands its own block over.
    std::unique_ptr<SharedFontBytes> shared(new SharedFontBytes());
    shared->users = 1;
    // The swap moves the block without copying it and leaves m_FontData empty, ready to borrow the
    // same bytes back.
    shared->bytes.swap(m_FontData);
    m_FontData.assign_external(shared->bytes.data(), shared->bytes.data() + shared->bytes.size());
    SharedFonts().copies.push_back(std::move(shared));
}

void FontImpl::ReadFontData(BinaryReadTransfer& transfer)
{
    // The stored array: a 32-bit count, the bytes, padding. Bytes equal to a shared copy are
    // compared with it a piece at a time and never get a block of their own; bytes that differ
    // get one, filled with the part that matched and then read straight into it.
    CachedStreamReader& reader = transfer.GetCachedReader();
    uint32_t count = 0;
    reader.Read(count);
    const size_t size = transfer.CheckArrayCount(count, 1);
    // Clearing does not lower a users count, so a borrowed block must have been released before
    // this call, as Font::Transfer does.
    m_FontData.clear_dealloc();
    std::vector<SharedFontBytes*> held; // copies of this size, kept alive while compared
    if (size != 0)
    {
        // The lock is held only to pick the copies and not during the long read. The raised users
        // counts keep the picked copies alive meanwhile, even if their last font goes.
        std::lock_guard<std::mutex> lock(SharedFonts().lock);
        for (const std::unique_ptr<SharedFontBytes>& shared : SharedFonts().copies)
            if (shared->bytes.size() == size)
            {
                ++shared->users;
                held.push_back(shared.get());
            }
    }
    // held remembers every copy that needs its hold returned; candidates shrinks as pieces fail to
    // match.
    std::vector<SharedFontBytes*> candidates = held;
    size_t done = 0;
    if (!candidates.empty())
    {
        // A file of 150000 bytes is compared in pieces of 65536, 65536 and 18928 bytes.
        const size_t kPiece = 64 * 1024;
        dynamic_array<char> piece(kMemTempAlloc);
        piece.resize_uninitialized(std::min(kPiece, size));
        while (done < size)
        {
            const size_t n = std::min(kPiece, size - done);
            reader.Read(piece.data(), n);
            std::vector<SharedFontBytes*> still;
            for (SharedFontBytes* shared : candidates)
                if (std::memcmp(shared->bytes.data() + done, piece.data(), n) == 0)
                    still.push_back(shared);
            // No copy matches this piece, but candidates still lists those that matched every
            // earlier one, so its first entry can supply the bytes already passed. If the second
            // piece differs, 65536 bytes come from that copy, the next ones from piece, and the
            // rest is read from the stream below.
            if (still.empty())
            {
                m_FontData.resize_uninitialized(size, true);
                if (m_FontData.size() == size)
                {
                    std::memcpy(m_FontData.data(), candidates[0]->bytes.data(), done);
                    std::memcpy(m_FontData.data() + done, piece.data(), n);
                }
                // The piece has left the stream whether or not a block was had, so done advances
                // either way. Emptying candidates marks the data as unmatched even when the last
                // piece was the one that differed and done now equals size.
                done += n;
                candidates.clear();
                break;
            }
            candidates.swap(still);
            done += n;
        }
    }
    else
    {
        m_FontData.resize_uninitialized(size, true);
    }
    // A match needs the whole length compared and a candidate left over. An empty array has no
    // candidates, so it gives null and reads nothing more.
    SharedFontBytes* matched = done == size && !candidates.empty() ? candidates[0] : nullptr;
    if (matched == nullptr && done < size)
    {
        if (m_FontData.size() == size)
            reader.Read(m_FontData.data() + done, size - done);
        else
        {
            // No block could be had (reported): the bytes are passed over.
            reader.Seek(reader.GetPosition() + (size - done));
            m_FontData.clear_dealloc();
        }
    }
    // Reached with the stream just past the bytes on each path, so the fields that follow are read
    // from the right place.
    reader.Align();
    // The hold taken on the matched copy is not returned below: it becomes this font's use.
    // ShareFontData then finds borrowed bytes and does nothing, while bytes that matched no copy
    // are registered by it.
    if (matched != nullptr)
        m_FontData.assign_external(matched->bytes.data(), matched->bytes.data() + size);

    // Every held copy but the one now used gives its hold back; one left without fonts goes.
    std::lock_guard<std::mutex> lock(SharedFonts().lock);
    for (SharedFontBytes* shared : held)
        if (shared != matched)
            SharedFonts().DropUse(shared);
}

// Ends this font's use of a shared copy. With keepBytes the font is left with a private copy of
// the same bytes, without it with none; bytes the font already owns are not touched in either
// case.
void FontImpl::ReleaseSharedFontData(bool keepBytes)
{
    if (m_FontData.owns_data())
        return;
    // Kept only to find the copy by address once m_FontData has let go of it.
    const char* data = m_FontData.data();
    dynamic_array<char> own(kMemFont);
    // Copied before the use is dropped, since DropUse frees the block when this was its last user.
    // Until then this font's own use keeps the block alive without the lock.
    if (keepBytes)
        own.assign(m_FontData.begin(), m_FontData.end());
    m_FontData.clear_dealloc();
    m_FontData.swap(own);
    std::lock_guard<std::mutex> lock(SharedFonts().lock);
    for (const std::unique_ptr<SharedFontBytes>& shared : SharedFonts().copies)
        if (shared->bytes.data() == data)
        {
            SharedFonts().DropUse(shared.get());
            return;
        }
}

size_t GetSharedFontDataCount()
{
    std::lock_guard<std::mutex> lock(SharedFonts().lock);
    return SharedFonts().copies.size();
}

size_t GetSharedFontDataUsers()
{
    // While another thread is inside ReadFontData, the sum includes its temporary holds.
    std::lock_guard<std::mutex> lock(SharedFonts().lock);
    size_t users = 0;
    for (const std::unique_ptr<SharedFontBytes>& shared : SharedFonts().copies)
        users += shared->users;
    return users;
}

// Maps a code to its table index. With lower-case conversion and a start offset of 32, 'A' (65)
// becomes 'a' (97) and gives index 65.
uint32_t FontImpl::CharacterToIndex(uint16_t code) const
{
    int32_t c = code;
    if (m_ConvertCase == kFontLowerCase)
    {
        // Both case conversions look at the low byte of the code only.
        c = (int8_t)(code & 0xFF);
        if (c >= 'A' && c <= 'Z')
            c += 32;
    }
    else if (m_ConvertCase == kFontUpperCase)
    {
        c = (int8_t)(code & 0xFF);
        if (c >= 'a' && c <= 'z')
            c -= 32;
    }
    // A code below the start offset wraps round instead of failing: code 31 with offset 32 gives
    // 0xFFFFFFFF.
    return (uint32_t)(c - m_AsciiStartOffset);
}

// Builds the key that FindCharacter searches for. Bits are only added to flags, never cleared, so
// the caller sets the starting value.
CharacterInfo FontImpl::MakeKey(uint16_t code, int size, int style, uint32_t* flags, float scale) const
{
    CharacterInfo key;
    key.index = CharacterToIndex(code);
    // Size 0 stands for the font's own size.
    int s = size == 0 ? m_Owner.m_FontSize : size;
    if (s > kMaxFontGlyphSize)
        s = kMaxFontGlyphSize;
    // A static font has one size and no styles, so overrides are dropped and reported. At font
    // size 16, a request for size 24 in bold becomes size 16, style 0, scale 1 with both flag bits
    // set; a dropped scale is not reported.
    if (m_ConvertCase != kFontDynamic)
    {
        if (s != m_Owner.m_FontSize)
        {
            s = m_Owner.m_FontSize;
            if (flags != nullptr)
                *flags |= kFontLookupSizeIgnored;
        }
        if (style != 0)
        {
            style = 0;
            if (flags != nullptr)
                *flags |= kFontLookupStyleIgnored;
        }
        scale = 1.0f;
    }
    key.size = s;
    key.style = style;
    key.scale = scale;
    return key;
}

// Returns a pointer into m_CharacterCache, good only until the cache is next changed, or null when
// the exact key is absent.
const CharacterInfo* FontImpl::FindCharacter(uint16_t code, int size, int style, uint32_t* flags, float scale) const
{
    const CharacterInfo key = MakeKey(code, size, style, flags, scale);
    auto it = std::lower_bound(m_CharacterCache.begin(), m_CharacterCache.end(), key);
    // lower_bound gives the first entry not below the key; it is a hit only if the key is not
    // below that entry either.
    if (it == m_CharacterCache.end() || key < *it)
        return nullptr;
    return &*it;
}

void FontImpl::GetCharacterRenderInfo(uint16_t code, int size, int style, Rectf& vert, Rectf& uv, bool& flipped, uint32_t* flags, float scale)
{
    const CharacterInfo* info = FindCharacter(code, size, style, flags, scale);
    if (info == nullptr)
    {
        // A missing glyph yields empty rectangles, so it covers no area. This lookup does not
        // stamp the glyph as used.
        vert = uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        flipped = false;
        return;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
}

bool FontImpl::HasCharacterInCache(uint16_t code, int size, int style, uint32_t* flags, float scale)
{
    CharacterInfo* info = const_cast<CharacterInfo*>(FindCharacter(code, size, style, flags, scale));
    if (info == nullptr)
        return false;
    // Records the use of the glyph. The cast is harmless to the sort order, since lastUsedInFrame
    // is not part of the key.
    info->lastUsedInFrame = FontCurrentFrame();
    return true;
}

float FontImpl::GetCharacterWidth(uint16_t code, int size, int style, uint32_t* flags, float scale)
{
    const CharacterInfo* info = FindCharacter(code, size, style, flags, scale);
    // An advance of 8 with a tracking of 1.5 gives 12. A missing glyph gives 0, which callers
    // cannot tell from a glyph that has no advance.
    return info != nullptr ? info->advance * m_Tracking : 0.0f;
}

// Counts the leading characters that fit in width. Three characters of width 10 in a width of 25
// give 2, as the third brings the sum to 30.
int32_t FontImpl::GetFittingCharacterCount(const uint16_t* characters, int count, int size, int style, float width)
{
    if (characters == nullptr || count <= 0)
        return 0;
    // The request is made at the default size and style while the widths are measured at the
    // given ones: other sizes answer -1 unless their glyphs are already cached. Kept so on
    // purpose; callers rely on this behaviour.
    RequestCharacters(characters, count, 0, 0, nullptr, 0, 1.0f);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float w = GetCharacterWidth(characters[i], size, style, nullptr, 1.0f);
        // Width 0 is taken as a missing glyph, so a cached glyph with no advance also ends the
        // count with -1.
        if (w == 0.0f)
            return -1;
        sum += w;
        // A sum exactly equal to width still fits.
        if (sum > width)
            return i;
    }
    return count;
}

// The info is always appended to m_CharacterRects, but enters the sorted cache only when its key
// is new; the earlier entry wins.
void FontImpl::AddCharacter(const CharacterInfo& info)
{
    m_CharacterRects.push_back(info);
    auto it = std::lower_bound(m_CharacterCache.begin(), m_CharacterCache.end(), info);
    if (it == m_CharacterCache.end() || info < *it)
        m_CharacterCache.insert(it, info);
}

// Rebuilds the sorted cache from m_CharacterRects. Needed after that table is loaded or altered
// directly, since lookups read only the cache.
void FontImpl::BuildCharacterCache()
{
    m_CharacterCache.clear();
    m_CharacterCache.reserve(m_CharacterRects.size());
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& e = m_CharacterRects[i];
        // An entry without an index takes its position in the table. This must happen before
        // sorting loses that position.
        if (e.index == 0xFFFFFFFFu)
            e.index = (uint32_t)i;
        // Sizes are not stored, so loaded entries get the font size here and then match the key
        // MakeKey builds for a static font. The change is made in m_CharacterRects itself, so a
        // later rebuild keeps this size.
        if (e.size == 0)
            e.size = m_Owner.m_FontSize;
        m_CharacterCache.push_back(e);
    }
    // A stable sort keeps the first of equal keys in front, so unique keeps the first one.
    std::stable_sort(m_CharacterCache.begin(), m_CharacterCache.end());
    // Two entries count as equal when neither sorts before the other, which means that index,
    // size, style and scale all agree.
    m_CharacterCache.erase(std::unique(m_CharacterCache.begin(), m_CharacterCache.end(),
                                       [](const CharacterInfo& a, const CharacterInfo& b) { return !(a < b) && !(b < a); }),
                           m_CharacterCache.end());
}

// ---------------------------------------------------------------------------------------------
// Font

Font::Font(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    // FontImpl keeps a reference to this font, so it must not outlive it; the destructor deletes
    // it with the same memory label.
    m_Impl = ZOLVA_NEW(FontImpl, GetMemoryLabel())(*this);
}

Font::~Font()
{
    ZOLVA_DELETE(m_Impl, GetMemoryLabel());
    m_Impl = nullptr;
}

void Font::InitializeClass()
{
    InitializeFreeType();
}

void Font::CleanupClass()
{
    CleanupFreeType();
}

void Font::Reset()
{
    Super::Reset();
    m_Impl->m_Tracking = 1.0f;
    m_Impl->m_AsciiStartOffset = 0;
    // 0 is neither the dynamic value nor a case conversion, so the font counts as static and codes
    // are looked up unchanged.
    m_Impl->m_ConvertCase = 0;
    m_LineSpacing = 0.1f;
}

bool Font::IsDynamic() const
{
    return m_Impl->m_ConvertCase == kFontDynamic;
}

Texture* Font::GetTexture() const
{
    if (Texture* texture = m_Texture)
        return texture;
    if (Material* material = m_DefaultMaterial)
        return material->GetTexture(PropertyNameToID("_MainTex"));
    return nullptr;
}

bool Font::HasCharacter(uint16_t code)
{
    // No face is asked here, so true for a dynamic font does not promise that a glyph exists. The
    // static path below also stamps the glyph as used.
    if (IsDynamic())
        return code >= 32;
    return m_Impl->HasCharacterInCache(code, 0, 0, nullptr, 1.0f);
}

float Font::GetAscent() const { return m_Impl->m_Ascent; }
float Font::GetDescent() const { return m_Impl->m_Descent; }
const KerningTable& Font::GetKerningTable() const { return m_Impl->m_KerningValues; }
int Font::GetCharacterSpacing() const { return m_Impl->m_CharacterSpacing; }
int Font::GetCharacterPadding() const { return m_Impl->m_CharacterPadding; }
const dynamic_array<core::string>& Font::GetFontNames() const { return m_Impl->m_FontNames; }
const dynamic_array<PPtr<Font>>& Font::GetFallbackFonts() const { return m_Impl->m_FallbackFonts; }

float Font::GetKerning(uint16_t left, uint16_t right) const
{
    const KerningTable& table = m_Impl->m_KerningValues;
    // The search relies on the table being sorted by left, then right; in an unsorted table, pairs
    // that are present could be missed.
    auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(left, right), [](const KerningEntry& e, const std::pair<uint16_t, uint16_t>& k) {
        return e.left != k.first ? e.left < k.first : e.right < k.second;
    });
    return it != table.end() && it->left == left && it->right == right ? it->value : 0.0f;
}

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    FontImpl& impl = *m_Impl;
    // A negative scale is the mark FontConvertGrid leaves: minus the number of columns. Storing a
    // positive scale below removes it, so a second awake does not scale the font again.
    if (impl.m_PixelScale < 0.0f)
    {
        // A converted grid font: its scale comes from the texture's pixel width.
        float s = 1.0f;
        if (Texture* texture = GetTexture())
        {
            const int width = texture->GetDataWidth();
            // With 16 columns on a texture 256 pixels wide, s is 0.0625. A unit quad becomes 16
            // wide and -16 high, an advance of 1 becomes 16, and line spacing grows by the same
            // factor.
            if (width > 0)
                s = -impl.m_PixelScale / (float)width;
        }
        // Written as a negated test so that NaN is caught too; 1 keeps the divisions below finite.
        if (!(s > 0.0f) || !std::isfinite(s))
            s = 1.0f;
        impl.m_PixelScale = s;
        for (CharacterInfo& e : impl.m_CharacterRects)
        {
            e.vert = Rectf(0.0f, 0.0f, 1.0f / s, -1.0f / s);
            e.advance = e.advance / s;
        }
        m_LineSpacing = m_LineSpacing / s;
    }
    // The cache holds copies, so it is built after the entries have been scaled.
    impl.BuildCharacterCache();

    // The loaded-from-file bit of the awake mode (value 2, part of kAwakeFromLoadFromFile).
    const bool fromFile = (mode & 2) != 0;
    if (IsDynamic())
    {
        if (impl.m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            impl.m_FontNames.push_back(core::string("Arial"));
        }
        LoadFontFaces(*this);
        // Off the main thread the texture is not built here; the rebuild is only marked as
        // pending.
        if (!Thread::CurrentThreadIsMainThread())
            impl.m_TextureRebuildPending = true;
        else
        {
            RebuildTexture(*this);
            // Other awake modes rebuild the texture without this notification.
            if (mode == kAwakeFromLoadDefault || fromFile)
                NotifyTextureRebuilt(*this);
        }
    }
    if (!fromFile)
        RefreshTextUsers();
}

// ---------------------------------------------------------------------------------------------
// Serialized form

template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    // The order of the calls is the stored layout. Size, style, scale and the last used frame are
    // not stored and belong to the run-time cache.
    transfer.SetVersion(2);
    TRANSFER(index);
    TransferAsRecord<SerializedRectf>(transfer, uv, "uv");
    TransferAsRecord<SerializedRectf>(transfer, vert, "vert");
    TRANSFER(advance);
    // Old entries had no advance: their quad width is the advance.
    if (transfer.IsReading() && transfer.IsConvertingTypeTree() && transfer.IsVersionSmallerOrEqual(1) && !transfer.DidReadLastProperty())
        advance = vert.width;
    TRANSFER(flipped);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(CharacterInfo)

namespace
{
struct FontKerningPairLess
{
    bool operator()(const KerningEntry& a, const KerningEntry& b) const
    {
        return a.left != b.left ? a.left < b.left : a.right < b.right;
    }
};

// The stored grid of a grid font (data of version 3 or older): one table entry per cell.
void FontConvertGrid(FontImpl& impl, int32_t countX, int32_t countY, const dynamic_array<std::pair<int32_t, float>>& kerning)
{
    // The product is formed in 64 bits: 65536 x 65536 would overflow an int before the limit could
    // reject it.
    if (countX <= 0 || countY <= 0 || (int64_t)countX * countY > kFontMaxGridCells)
    {
        ErrorString(FormatString("Font grid of %d x %d cells is out of range.", (int)countX, (int)countY));
        return;
    }
    // The texture width is not used here, so the column count is left as a negative mark for
    // AwakeFromLoad to turn into a scale.
    impl.m_PixelScale = -(float)countX;
    const int32_t n = countX * countY;
    for (int32_t i = 0; i < n; ++i)
    {
        CharacterInfo e;
        e.index = (uint32_t)i;
        const int16_t column = (int16_t)(i % countX);
        const int16_t row = (int16_t)(i / countX);
        // Row 0 is the top of the texture while v grows upwards, so y is the lower edge of the
        // cell. In a 4 x 4 grid, cell 5 is column 1, row 1, giving x 0.25, y 0.5 and a size of
        // 0.25 each way.
        e.uv = Rectf((float)column / (float)countX, (1.0f - (float)row / (float)countY) - 1.0f / (float)countY, 1.0f / (float)countX,
                     1.0f / (float)countY);
        // One cell is one unit until AwakeFromLoad scales it.
        e.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        e.advance = 1.0f;
        // The list is keyed by character code: with a start offset of 32, code 65 sets the advance
        // of cell 33. If a code occurs twice, the last one wins.
        for (const auto& k : kerning)
            if (k.first - impl.m_AsciiStartOffset == i)
                e.advance = k.second;
        impl.m_CharacterRects.push_back(e);
    }
}
}

// Reads, writes or walks the stored font, in an order that is the layout. Some steps also depend
// on earlier fields: the convert case decides how the glyph table is handled, and the start offset
// and pixel scale must come before the old grid data.
template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    FontImpl& impl = *m_Impl;

    TRANSFER(m_LineSpacing);
    // Version 1 measured lines one unit short.
    if (transfer.IsReading() && transfer.IsConvertingTypeTree() && transfer.IsVersionSmallerOrEqual(1) && transfer.DidReadLastProperty())
        m_LineSpacing += 1.0f;
    TRANSFER(m_DefaultMaterial);
    // Stored as a float but kept as an int, so 16.7 loads as 16. A converting read that finds no
    // such field leaves m_FontSize alone.
    float fontSize = (float)m_FontSize;
    transfer.Transfer(fontSize, "m_FontSize", kTransferMetaFlag0x1);
    if (transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty()))
        m_FontSize = FontClampedTruncate(fontSize);
    transfer.Transfer(m_Texture, "m_Texture", kTransferMetaFlag0x1);
    transfer.Align();
    transfer.Transfer(impl.m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(impl.m_Tracking, "m_Tracking");
    transfer.Transfer(impl.m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(impl.m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(impl.m_ConvertCase, "m_ConvertCase");

    if (transfer.IsWriting() && impl.m_ConvertCase == kFontDynamic)
    {
        // A dynamic font's table is made at run time and never stored.
        dynamic_array<CharacterInfo> none(kMemTempAlloc);
        // An empty array is written so that the field keeps its place in the layout.
        transfer.Transfer(none, "m_CharacterRects");
    }
    else
        transfer.Transfer(impl.m_CharacterRects, "m_CharacterRects");
    transfer.Align();
    // Glyphs found in the data of a dynamic font are dropped, as its table is filled at run time.
    if (transfer.IsReading() && impl.m_ConvertCase == kFontDynamic)
        impl.m_CharacterRects.clear_dealloc();

    typedef std::pair<std::pair<uint16_t, uint16_t>, float> KerningPair;
    // The table goes through a temporary list of nested pairs, the element form of the stored map.
    dynamic_array<KerningPair> kerning(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        kerning.reserve(impl.m_KerningValues.size());
        for (const KerningEntry& e : impl.m_KerningValues)
            kerning.push_back(KerningPair(std::make_pair(e.left, e.right), e.value));
    }
    transfer.TransferWithTypeString(kerning, "m_KerningValues", "map", kTransferMetaFlag0x1);
    // When a converting read finds no kerning field, the present table is kept.
    if (transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty()))
    {
        // Used in file order, which writers keep sorted.
        impl.m_KerningValues.clear();
        impl.m_KerningValues.reserve(kerning.size());
        for (const KerningPair& p : kerning)
            impl.m_KerningValues.push_back(KerningEntry{p.first.first, p.first.second, p.second});
    }

    transfer.Transfer(impl.m_PixelScale, "m_PixelScale", kTransferMetaFlag0x1);
    transfer.Align();

    // The bytes (a whole font file) are read and written in place, never copied; the reference
    // walk has nothing to do with them.
    if (transfer.IsRemapPPtrTransfer())
    {
        dynamic_array<char> none(kMemTempAlloc);
        transfer.Transfer(none, "m_FontData", kTransferMetaFlag0x1);
    }
    else
    {
        // Faces opened on the old bytes read them in place: they go before the bytes can change
        // (the next use opens them again).
        if (transfer.IsReading())
        {
            CloseFontFaces(*impl.m_FaceCache);
            // A converting read keeps the bytes when the stored form has none.
            impl.ReleaseSharedFontData(transfer.IsConvertingTypeTree());
        }
        // Chosen at compile time because ReadFontData accepts only this transfer type. It has to
        // consume exactly what the plain transfer in the other branch would: count, bytes and
        // padding.
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
            impl.ReadFontData(transfer);
        else
            transfer.Transfer(impl.m_FontData, "m_FontData", kTransferMetaFlag0x1);
        if (transfer.IsReading())
            impl.ShareFontData();
    }
    transfer.Align();

    transfer.Transfer(impl.m_Ascent, "m_Ascent", kTransferMetaFlag0x1);
    bool descentRead = true;
    if (!transfer.IsVersionSmallerOrEqual(4))
        transfer.Transfer(impl.m_Descent, "m_Descent", kTransferMetaFlag0x1);
    else
        descentRead = false;
    // Data of version 4 or older has no descent, so it is derived from values already read: ascent
    // 13 and line spacing 16 give -3.
    if (transfer.IsReading() && !descentRead)
        impl.m_Descent = impl.m_Ascent - m_LineSpacing;
    transfer.Transfer(impl.m_DefaultStyle, "m_DefaultStyle", kTransferMetaFlag0x1);
    transfer.Transfer(impl.m_FontNames, "m_FontNames", kTransferMetaFlag0x1);
    transfer.Align();
    transfer.Transfer(impl.m_FallbackFonts, "m_FallbackFonts", kTransferMetaFlag0x1);
    transfer.Align();
    transfer.Transfer(impl.m_FontRenderingMode, "m_FontRenderingMode");

    // Grid fields exist only up to version 3. This runs after m_PixelScale has been transferred,
    // because the conversion replaces that value with its negative mark.
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        bool gridFont = false;
        transfer.Transfer(gridFont, "m_GridFont");
        transfer.Align();
        if (gridFont)
        {
            int32_t countX = 0, countY = 0;
            transfer.Transfer(countX, "m_FontCountX");
            transfer.Transfer(countY, "m_FontCountY");
            dynamic_array<std::pair<int32_t, float>> perCharacter(kMemTempAlloc);
            transfer.Transfer(perCharacter, "m_PerCharacterKerning");
            if (transfer.IsReading())
                FontConvertGrid(impl, countX, countY, perCharacter);
        }
    }

    transfer.Transfer(impl.m_UseLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation", kTransferMetaFlag0x1);
    transfer.Transfer(impl.m_ShouldRoundAdvanceValue, "m_ShouldRoundAdvanceValue", kTransferMetaFlag0x1);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Font)
INSTANTIATE_TEMPLATE_TRANSFER(Font)
}

ZOLVA_IMPLEMENT_CLASS_NS(TextRendering, Font, 128, kClassNoFlags)
