// The per-frame streaming job and its result block: levels per camera, merge of the slices,
// fitting into the budget, and the ordered list of loads and drops.

#include "Runtime/Graphics/TextureStreamingManager.h"

#include <algorithm>
#include <cmath>

TextureStreamingResults::TextureStreamingResults(MemLabelId label)
    : ThreadSharedObject(label), slices(label), sortedTextures(label), textureResults(label), uploadList(label)
{
}

// The lists are copied under the new label, while the shared-object base is built from the label
// alone and takes no state from the other block.
TextureStreamingResults::TextureStreamingResults(MemLabelId label, const TextureStreamingResults& other)
    : ThreadSharedObject(label), maximumLevel(other.maximumLevel), minimumLevel(other.minimumLevel),
      slices(other.slices, label), sortedTextures(other.sortedTextures, label), textureResults(other.textureResults, label),
      uploadList(other.uploadList, label), rendererCount(other.rendererCount), renderersPerFrame(other.renderersPerFrame),
      sliceCount(other.sliceCount), uploadCount(other.uploadCount)
{
}

static int SliceCountFor(int rendererCount, int perFrame)
{
    // Rounds up and gives at least one slice: 1000 renderers at 300 per frame make 4 slices, and 0
    // renderers still make 1. perFrame must be at least 1.
    return std::max(1, (rendererCount + perFrame - 1) / perFrame);
}

void TextureStreamingResults::Resize(int textureCount, int renderers)
{
    rendererCount = renderers;
    sliceCount = SliceCountFor(renderers, renderersPerFrame);
    // No distance and the coarsest level, so an entry no renderer has touched cannot pull a
    // texture to a finer level in the merge.
    const StreamingSliceEntry fresh = {kStreamingNoDistance, maximumLevel};
    while ((int)slices.size() > sliceCount)
        slices.pop_back();
    while ((int)slices.size() < sliceCount)
        slices.push_back(dynamic_array<StreamingSliceEntry>(m_Label));
    for (auto& slice : slices)
        slice.resize_initialized((size_t)textureCount, fresh);
    // The length of textureResults is the texture count the job works with, and sortedTextures is
    // kept at the same length because the job writes both by one index.
    if ((size_t)textureCount != textureResults.size())
    {
        textureResults.resize_initialized((size_t)textureCount, StreamingTextureResult{kStreamingNoDistance, maximumLevel, maximumLevel, 0});
        sortedTextures.resize_initialized((size_t)textureCount, 0);
    }
}

void TextureStreamingResults::SetRenderersPerFrame(int n)
{
    // Smaller values are ignored because n becomes the divisor for the slice count.
    if (n < 1)
        return;
    renderersPerFrame = n;
    const int wanted = SliceCountFor(rendererCount, n);
    if (wanted == sliceCount)
        return;
    sliceCount = wanted;
    while ((int)slices.size() > wanted)
        slices.pop_back();
    while ((int)slices.size() < wanted)
    {
        slices.push_back(dynamic_array<StreamingSliceEntry>(m_Label));
        // New slices take their length from textureResults, so the job can index them by texture
        // at once.
        slices.back().resize_initialized(textureResults.size(), StreamingSliceEntry{kStreamingNoDistance, maximumLevel});
    }
}

void TextureStreamingResults::SetUploadCapacity(int n)
{
    // The length of the list is the upload limit per run; a negative n becomes 0 and the job then
    // lists nothing.
    uploadList.resize_initialized((size_t)std::max(n, 0), 0);
}

namespace
{
// Coarsens the lowest-priority, farthest textures until the total fits or nothing can move.
void ReduceToBudget(const TextureStreamingData& data, TextureStreamingResults& results, int maximumLevel, int64_t m, int64_t budget)
{
    // Starts at the lowest priority in use, so the least important textures give way first.
    int tier = 127;
    for (const StreamingTextureRecord& r : data.textures)
        if (r.InUse())
            tier = std::min<int>(tier, r.priority);
    while (m > budget)
    {
        bool changed = false, skippedForPriority = false;
        // The list is sorted most important first, so walking it backwards meets low priority and
        // far textures before the rest.
        for (size_t p = results.sortedTextures.size(); p-- > 0 && m > budget;)
        {
            const int t = results.sortedTextures[p];
            const StreamingTextureRecord& record = data.textures[(size_t)t];
            StreamingTextureResult& result = results.textureResults[(size_t)t];
            if (result.budgetedLevel > 7 || !record.InUse())
                continue;
            if (record.priority > tier)
            {
                // Remembered so that a pass which changes nothing still leads to the next tier
                // while textures are waiting there.
                skippedForPriority = true;
                continue;
            }
            if ((int)result.budgetedLevel >= maximumLevel)
                continue;
            const int old = result.budgetedLevel;
            // One level per texture and pass, which spreads the loss over the tier. If level 0
            // takes 16 MB and level 1 takes 4 MB, this step lowers the total by 12 MB.
            result.budgetedLevel = (uint8_t)(old + 1);
            m = m - record.SizeAt(old) + record.SizeAt(old + 1);
            changed = true;
        }
        // Nothing moved and nothing is waiting, so the total may stay above the budget.
        if (!changed && !skippedForPriority)
            break;
        // The tier rises after each pass, whether or not the last one can still give. With
        // priorities -1 and 2, the second texture stays untouched for three passes and joins in
        // the fourth.
        ++tier;
    }
}

// Spends spare budget on levels already requested that are finer than the cameras need, so those
// textures are not dropped only to be loaded again later.
void KeepFinerRequestedLevels(const TextureStreamingData& data, TextureStreamingResults& results, int64_t m, int64_t budget)
{
    for (int32_t t : results.sortedTextures)
    {
        const StreamingTextureRecord& record = data.textures[(size_t)t];
        StreamingTextureResult& result = results.textureResults[(size_t)t];
        if (!record.InUse() || record.requestedLevel >= (int)result.budgetedLevel)
            continue;
        const int64_t next = m - record.SizeAt(result.budgetedLevel) + record.SizeAt(record.requestedLevel);
        // Stops at the first texture that does not fit, so a less important one further down does
        // not take the room.
        if (next > budget)
            break;
        result.budgetedLevel = (uint8_t)std::max<int>(record.requestedLevel, 0);
        m = next;
    }
}

void BuildUploadList(const TextureStreamingData& data, TextureStreamingResults& results, int64_t budget, int64_t currentBytes)
{
    // Signed: pending uploads or non-streamed textures can already exceed the budget.
    int64_t pending = 0;
    // Changes in flight are counted as if finished: a texture loaded at 1 MB with a 16 MB level
    // requested adds 15 MB.
    for (const StreamingTextureRecord& r : data.textures)
        if (r.InUse() && r.requestedLevel != r.loadedLevel)
            pending += r.SizeAt(r.requestedLevel) - r.SizeAt(r.loadedLevel);
    int64_t freeBytes = budget - (currentBytes + pending);

    auto candidate = [&](int t, bool load) {
        if (!data.validFlags[(size_t)t])
            return false;
        const StreamingTextureRecord& r = data.textures[(size_t)t];
        // A texture whose last request has not arrived yet is passed over, so it is not given a
        // second change on top.
        if (r.requestedLevel != r.loadedLevel)
            return false;
        const int budgeted = results.textureResults[(size_t)t].budgetedLevel;
        // Lower levels are finer, so a budgeted level below the loaded one is a load and one above
        // it is a drop.
        return load ? budgeted < r.loadedLevel : budgeted > r.loadedLevel;
    };
    auto cost = [&](int t) {
        const StreamingTextureRecord& r = data.textures[(size_t)t];
        // Negative when the new level is smaller, so subtracting the cost of a drop adds to the
        // free bytes.
        return r.SizeAt(results.textureResults[(size_t)t].budgetedLevel) - r.SizeAt(r.loadedLevel);
    };

    const int n = (int)results.sortedTextures.size();
    // Loads are taken from the most important end and drops from the least important one. Each
    // cursor moves one way only, so the search passes over the list at most once per direction.
    int loadPos = 0, dropPos = n - 1;
    auto nextLoad = [&]() { while (loadPos < n && !candidate(results.sortedTextures[(size_t)loadPos], true)) ++loadPos; };
    auto nextDrop = [&]() { while (dropPos >= 0 && !candidate(results.sortedTextures[(size_t)dropPos], false)) --dropPos; };
    int count = 0;
    const int capacity = (int)results.uploadList.size();
    while (count < capacity)
    {
        nextLoad();
        nextDrop();
        const bool haveLoad = loadPos < n, haveDrop = dropPos >= 0;
        int t;
        // A load goes first if it fits, or if no drop is left to make room. With 2 MB free, a 12
        // MB load and a drop that frees 12 MB, the drop is listed first, leaving 14 MB, and then
        // the load, leaving 2 MB.
        if (haveLoad && (freeBytes >= cost(results.sortedTextures[(size_t)loadPos]) || !haveDrop))
            t = results.sortedTextures[(size_t)loadPos++];
        else if (haveDrop)
            t = results.sortedTextures[(size_t)dropPos--];
        else
            break;
        freeBytes -= cost(t);
        results.uploadList[(size_t)count++] = t;
    }
    results.uploadCount = count;
}
}

// Each run recomputes one slice of the renderers and then merges all slices, so a texture's result
// combines fresh values with those of earlier runs. Sorting has to follow the merge, and both
// budget steps and the upload list rely on that order.
void TextureStreamingJob(TextureStreamingJobData* job)
{
    const TextureStreamingData& data = *job->data;
    TextureStreamingResults& results = *job->results;
    const int maxLevel = job->maximumLevel, minLevel = job->minimumLevel;
    // The level of a texture no renderer asks for: the coarsest allowed, at most 127 unless the
    // minimum is higher.
    const uint8_t l0 = (uint8_t)std::max(std::min(127, maxLevel), minLevel);
    const size_t textureCount = results.textureResults.size();

    dynamic_array<StreamingSliceEntry>& slice = results.slices[(size_t)job->sliceIndex];
    for (StreamingSliceEntry& e : slice)
        e = StreamingSliceEntry{kStreamingNoDistance, l0};

    const uint64_t perFrame = (uint64_t)results.renderersPerFrame;
    const uint64_t first = perFrame * job->sliceIndex;
    // The last slice may be short: with 1000 renderers at 300 per frame, slice 3 covers 900 to
    // 999.
    const uint64_t last = std::min<uint64_t>(perFrame * (job->sliceIndex + 1), data.renderers.size());
    for (const StreamingCameraRecord& camera : job->cameras)
    {
        const float halfHeight = (float)camera.pixelHeight * 0.5f;
        const float t = std::tan(camera.fieldOfView / 360.0f * 2.0f * 3.14159265358979f * 0.5f);
        // The squared number of pixels one unit covers at distance 1. A height of 1080 and a 90
        // degree field of view give (540 / 1) squared, or 291600.
        const float f = (halfHeight / t) * (halfHeight / t);
        for (uint64_t r = first; r < last; ++r)
        {
            const StreamingRendererRecord& renderer = data.renderers[(size_t)r];
            const uint32_t count = renderer.EntryCount();
            if (count == 0 || renderer.firstEntry < 0)
                continue;
            const float d2 = SqrDistanceToAABB(camera.position, renderer.bounds);
            for (uint32_t i = 0; i < count; ++i)
            {
                const StreamingTextureEntry& entry = data.entries[(size_t)renderer.firstEntry + i];
                // Entries can name a texture that is unset, beyond the result list or no longer
                // valid; these would index outside the arrays or ask for nothing useful.
                if (entry.textureIndex < 0 || (size_t)entry.textureIndex >= textureCount || !data.validFlags[(size_t)entry.textureIndex])
                    continue;
                const float texels = data.textures[(size_t)entry.textureIndex].texelCount;
                // Half the log2 of a squared ratio is the log2 of the ratio itself, so no square
                // root is needed and twice the distance adds one level. A ratio of 16 gives level
                // 2. Distances near zero are handled apart because log2 of 0 is minus infinity,
                // which cannot be converted to int.
                const float v = d2 < 1e-6f ? 0.0f : 0.5f * std::log2(d2 * texels / (f * entry.density));
                int level = (int)std::floor(v);
                level = std::max(std::min(level, maxLevel), minLevel);
                StreamingSliceEntry& out = slice[(size_t)entry.textureIndex];
                // The finest level wins when several renderers or cameras use the texture.
                out.level = (uint8_t)std::min<int>(out.level, level);
                out.distance = d2;
            }
        }
    }

    for (StreamingTextureResult& result : results.textureResults)
    {
        // Start again from the coarsest level, since the minimum taken below could otherwise never
        // become coarser than the last run's result.
        result.wantedLevel = result.budgetedLevel = l0;
        result.distance = kStreamingNoDistance;
    }
    for (const auto& s : results.slices)
        for (size_t i = 0; i < textureCount && i < s.size(); ++i)
        {
            StreamingTextureResult& result = results.textureResults[i];
            result.wantedLevel = result.budgetedLevel = std::min(result.wantedLevel, s[i].level);
            result.distance = std::min(result.distance, s[i].distance);
        }

    // Budget.
    uint64_t wanted = 0, loaded = 0;
    for (size_t i = 0; i < data.textures.size() && i < textureCount; ++i)
    {
        const StreamingTextureRecord& r = data.textures[i];
        if (!r.InUse())
            continue;
        wanted += (uint64_t)r.SizeAt(results.textureResults[i].wantedLevel);
        loaded += (uint64_t)r.SizeAt(std::max<int>(r.loadedLevel, 0));
    }
    // Non-streamed textures count against the same budget, although nothing here can shrink them.
    job->desiredBytes = wanted + job->nonStreamedBytes;
    job->currentBytes = loaded + job->nonStreamedBytes;

    for (size_t i = 0; i < textureCount; ++i)
    {
        results.sortedTextures[i] = (int32_t)i;
        // Capped at the largest 24-bit value, so a missing distance cannot spill into the priority
        // bits of the key.
        const float distance = std::min(results.textureResults[i].distance, 16777215.0f);
        // Inverted so that high priority sorts first: priority 10 gives 117 and priority 0 gives
        // 127. Distance only decides between equal priorities.
        const uint32_t priorityBits = (uint32_t)((127 - (int)data.textures[i].priority) & 0xFF);
        results.textureResults[i].sortKey = priorityBits << 24 | ((uint32_t)distance & 0xFFFFFF);
    }
    std::sort(results.sortedTextures.begin(), results.sortedTextures.end(), [&](int32_t a, int32_t b) {
        return results.textureResults[(size_t)a].sortKey < results.textureResults[(size_t)b].sortKey;
    });

    const int64_t budget = (int64_t)job->budget;
    if ((int64_t)job->desiredBytes > budget)
        ReduceToBudget(data, results, maxLevel, (int64_t)job->desiredBytes, budget);
    else
        KeepFinerRequestedLevels(data, results, (int64_t)job->desiredBytes, budget);

    BuildUploadList(data, results, budget, (int64_t)job->currentBytes);

    // The job gives up its reference here, after the last use of data; the local reference must
    // not be used past this point.
    job->data->Release();
    job->data = nullptr;
}
