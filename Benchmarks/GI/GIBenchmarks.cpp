// The GI data path against plain anchors, each pair timed in turns (PairedSamples):
// - the eight data file kinds of 64 systems read through the engine readers, against fread of the
//   same files into one buffer ("ratioVsFread", goal 1.2 or less);
// - GI::HashSet::Difference of two sorted 10,000-key sets whose combined hashes are known, against
//   std::set_difference on sorted arrays ("ratioVsSetDifference"); "combinedHash_us" is what
//   working out one set's combined hash again after a change costs;
// - EnlightenSceneMapping::RebuildRendererLookup of 10,000 renderers, against std::stable_sort of
//   the same pairs ("ratioVsStableSort");
// - one dilation pass and one halving of a 512 x 512 RGBA8 image, against a plain loop of the same
//   arithmetic ("ratioVsPlainLoop"; "engine_us" must stay inside the 8 ms GI time slice).

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Benchmarks/PairedSamples.h"
#include "Platform/Enlighten/GeoFiles.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/Enlighten/GIDataFileWriter.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/HashSortedArray.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/GIImageProcessing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
    // Used by both the writing loop and the timed reading loop, so they must agree on it: 64
    // systems times eight kinds gives 512 files.
    constexpr int kBenchSystems = 64;

    // The same index yields the same hash, which lets the reading side work out a system's hash
    // again instead of storing it. Different indices cannot collide, because multiplying by an odd
    // constant modulo 2^64 maps no two values to one. The + 1 keeps the first word of index 0 from
    // being zero.
    Hash128 BenchHash(uint64_t i) { return Hash128(i * 0x9E3779B97F4A7C15ull + 1, i ^ 0xC2B2AE3D27D4EB4Full); }

    // A fresh temporary folder, removed with its files afterwards.
    struct BenchGIFolder
    {
        std::string path;
        BenchGIFolder()
        {
            // mkdtemp overwrites the X characters in place, so this has to be a writable array and
            // not a pointer to a literal. If it fails, path stays empty, and the destructor then
            // removes nothing.
            char name[] = "/tmp/zolva-gi-bench-XXXXXX";
            if (mkdtemp(name) != nullptr)
                path = name;
        }
        ~BenchGIFolder()
        {
            // The overload of remove_all taking an error code reports a failed removal through it
            // instead of throwing a filesystem_error, which must not leave a destructor.
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
        const std::string& Path() const { return path; }
    };

    // The files on disk and the full path of each one. The folder is a member, so it exists before
    // the constructor body writes into it and is deleted with this object; keep the object alive
    // as long as anything reads the files.
    struct BenchGIFiles
    {
        BenchGIFolder folder;
        std::vector<std::string> paths;

        BenchGIFiles()
        {
            for (int s = 0; s < kBenchSystems; ++s)
            {
                const Hash128 h = BenchHash((uint64_t)s);
                // Each system's payload is 2,048 bytes filled with its own index, so the content
                // differs from system to system. Indices stay below 64 and fit the byte.
                const GIDataFileWriter::Bytes payload(2048, (uint8_t)s);
                std::vector<uint32_t> texels(32 * 32, 0x80808080u), mask(32 * 32, 1u);
                std::vector<float> positions(64 * 4, 1.0f);
                const std::string f = folder.Path();
                // WriteFile returns the file's name without the folder, hence the prefix. The path
                // is kept for the fread anchor, while the engine readers find the same file from
                // folder and hash. A kind added here also needs its reader in ReadAllGIKinds, or
                // the two timed sides no longer cover the same files.
                paths.push_back(f + "/" + GIDataFileWriter::WriteFile(f, h, "iws", true, GIDataFileWriter::InputWorkspace(h, {payload, payload})));
                paths.push_back(f + "/" + GIDataFileWriter::WriteFile(f, h, "vis", false, GIDataFileWriter::Visibility(payload)));
                paths.push_back(f + "/" + GIDataFileWriter::WriteFile(f, h, "caw", false, GIDataFileWriter::MaterialData(h, {payload, payload})));
                paths.push_back(f + "/" + GIDataFileWriter::WriteFile(f, h, "rsc", true, GIDataFileWriter::SystemCore(h, 64, 64, {payload, {}, payload})));
                paths.push_back(f + "/" + GIDataFileWriter::WriteFile(f, h, "rgb", false, GIDataFileWriter::RGBXTexture(32, 32, texels)));
                paths.push_back(f + "/" + GIDataFileWriter::WriteFile(f, h, "ecm", false, GIDataFileWriter::ChartMask(32, 32, mask)));
                paths.push_back(f + "/" + GIDataFileWriter::WriteFile(f, h, "rpc", true, GIDataFileWriter::ProbeSetCore(h, {payload})));
                paths.push_back(f + "/" + GIDataFileWriter::WriteFile(f, h, "pos", false, GIDataFileWriter::ProbePositions(positions)));
            }
        }
    };

    // Reads one system's eight files through the engine and releases what came back, so the timed
    // cost includes creating and freeing the objects as well as the reading. Returns true when all
    // eight reads succeeded.
    bool ReadAllGIKinds(const core::string& folder, const Hash128& h)
    {
        Enlighten::InputWorkspace* w = nullptr;
        GIVisibilityData v;
        Enlighten::ClusterAlbedoWorkspaceMaterialData* m = nullptr;
        Enlighten::RadSystemCore* c = nullptr;
        Geo::GeoRGBXTexture* t = nullptr;
        GIImage* e = nullptr;
        Enlighten::RadProbeSetCore* p = nullptr;
        ProbeSetPositions* pos = nullptr;
        // The && chain stops at the first reader that fails, so the kinds after it are not read
        // and their pointers keep their initial null. A failing system therefore takes less work
        // than a good one.
        const bool ok = ReadInputWorkspaceFile(&w, folder, h) && ReadVisibilityFile(&v, folder, h) && ReadMaterialDataFile(&m, folder, h) &&
                        ReadSystemCoreFile(&c, folder, h) && ReadRGBXTextureFile(&t, folder, h) && ReadChartMaskFile(&e, folder, h) &&
                        ReadProbeSetCoreFile(&p, folder, h) && ReadProbePositionsFile(&pos, folder, h);
        Enlighten::ReleaseInputWorkspace(w);
        ReleaseGIVisibilityData(v);
        Enlighten::ReleaseMaterialData(m);
        Enlighten::ReleaseSystemCore(c);
        // Release is a member function here, so a null pointer has to be caught before the call;
        // the other kinds are given back through functions that take the pointer as an argument.
        if (t != nullptr)
            t->Release();
        ReleaseGIImage(e);
        Enlighten::ReleaseProbeSetCore(p);
        ProbeSetPositions::Destroy(pos);
        return ok;
    }

    void GIDataFilesOf64Systems(benchmark::State& state)
    {
        BenchGIFiles files;
        const core::string folder(files.folder.Path().c_str());
        // One buffer of 1 MiB is allocated before timing and reused for each file, so the anchor
        // measures opening, reading and closing without allocation. The largest arrays written
        // above are about 4 KiB, so a single fread takes in a whole file.
        std::vector<uint8_t> buffer(1 << 20);
        PairedSamples samples;
        int failures = 0;
        for (auto _ : state)
        {
            samples.Run(
                [&] {
                    return PairedSamples::Seconds([&] {
                        for (int s = 0; s < kBenchSystems; ++s)
                            failures += !ReadAllGIKinds(folder, BenchHash((uint64_t)s));
                    });
                },
                [&] {
                    return PairedSamples::Seconds([&] {
                        for (const std::string& path : files.paths)
                        {
                            FILE* f = std::fopen(path.c_str(), "rb");
                            if (f == nullptr)
                                continue;
                            benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
                            std::fclose(f);
                        }
                    });
                });
        }
        samples.Report(state, "ratioVsFread");
        // Counts systems, not files, and adds up over the iterations: one unreadable kind adds one
        // per pass. The ratio only means something when this is 0, because a failed read cuts the
        // engine's work short.
        state.counters["failures"] = failures;
    }
    BENCHMARK(GIDataFilesOf64Systems)->Unit(benchmark::kMillisecond)->Iterations(15);

    void HashSetDifferenceOf10000Keys(benchmark::State& state)
    {
        GI::HashSet self, other;
        std::vector<Hash128> a, b;
        for (uint64_t i = 0; i < 10000; ++i)
        {
            self.Append(BenchHash(i));
            // One key in ten is replaced by one outside the range of self: for i = 7 both sets get
            // BenchHash(7), for i = 10 other gets BenchHash(20010). The sets thus differ by 1,000
            // added and 1,000 removed keys and share 9,000.
            other.Append(BenchHash(i + (i % 10 == 0 ? 20000 : 0)));
        }
        self.Sort();
        other.Sort();
        // Copied only after both sorts, since std::set_difference requires its input ranges in
        // order.
        a.assign(self.Begin(), self.End());
        b.assign(other.Begin(), other.End());
        PairedSamples samples;
        size_t count = 0;
        for (auto _ : state)
        {
            samples.Run(
                [&] {
                    return PairedSamples::Seconds([&] {
                        // The result object is built inside the timed part, as the anchor's two
                        // vectors are, so both sides pay for filling an empty result.
                        GI::HashSetDifference out;
                        count = self.Difference(other, out);
                    });
                },
                [&] {
                    return PairedSamples::Seconds([&] {
                        std::vector<Hash128> added, removed;
                        // std::set_difference finds one direction at a time, so two passes are
                        // needed: keys only in b are the added ones, keys only in a the removed
                        // ones.
                        std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
                        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(removed));
                        benchmark::DoNotOptimize(added.size() + removed.size());
                    });
                });
        }
        samples.Report(state, "ratioVsSetDifference");
        state.counters["keys"] = (double)count;
        // Timed once, after the loop, so it is a single sample and not a median. MarkDirty comes
        // first so that the hash is worked out again rather than reused.
        const double hashSeconds = PairedSamples::Seconds([&] {
            self.MarkDirty();
            benchmark::DoNotOptimize(self.CombinedHash());
        });
        state.counters["combinedHash_us"] = hashSeconds * 1e6;
    }
    BENCHMARK(HashSetDifferenceOf10000Keys)->Unit(benchmark::kMicrosecond)->Iterations(51);

    void RebuildRendererLookupOf10000(benchmark::State& state)
    {
        EnlightenSceneMapping mapping;
        std::vector<std::pair<int, int> > pairs;
        uint32_t seed = 99;
        for (int i = 0; i < 10000; ++i)
        {
            // A fixed seed with wrapping 32-bit arithmetic gives the same unordered IDs in every
            // run. The first step is 99 * 1664525 + 1013904223 = 1178692198, and shifting right by
            // 8 gives ID 4604266. The shift leaves 24 bits, so the cast to int cannot turn
            // negative.
            seed = seed * 1664525u + 1013904223u;
            EnlightenRendererInformation info;
            info.renderer.SetInstanceID((int)(seed >> 8));
            mapping.m_Renderers.push_back(info);
            pairs.push_back(std::make_pair((int)(seed >> 8), i));
        }
        PairedSamples samples;
        for (auto _ : state)
        {
            samples.Run([&] { return PairedSamples::Seconds([&] { mapping.RebuildRendererLookup(); }); },
                        [&] {
                            return PairedSamples::Seconds([&] {
                                // Sorting a copy keeps pairs unordered for the next iteration; the
                                // anchor's time therefore includes the copy.
                                std::vector<std::pair<int, int> > copy = pairs;
                                // Compares IDs only. Should two IDs be equal, the stable sort
                                // leaves their indices in ascending order.
                                std::stable_sort(copy.begin(), copy.end(), [](const std::pair<int, int>& x, const std::pair<int, int>& y) { return x.first < y.first; });
                                benchmark::DoNotOptimize(copy.data());
                            });
                        });
        }
        samples.Report(state, "ratioVsStableSort");
    }
    BENCHMARK(RebuildRendererLookupOf10000)->Unit(benchmark::kMicrosecond)->Iterations(51);

    // The same dilation and halving written as one plain pass each, without the engine's format
    // layer (edges handled by the same clamps).
    void PlainDilateAndHalve(const uint8_t* source, uint8_t* scratch, uint8_t* out, int w, int h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Neighbours are read from source and results go to scratch, so a texel filled in
                // this pass cannot feed the next one and colour spreads by exactly one texel.
                const uint8_t* t = source + ((size_t)y * w + x) * 4;
                uint8_t* d = scratch + ((size_t)y * w + x) * 4;
                if (t[3] != 0)
                {
                    d[0] = t[0], d[1] = t[1], d[2] = t[2], d[3] = t[3];
                    continue;
                }
                uint32_t k = 0, a = 0, r = 0, g = 0, b = 0;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx)
                    {
                        const uint8_t* n = source + ((size_t)ny * w + nx) * 4;
                        if (n[3] == 0)
                            continue;
                        // Colours are weighted by alpha. Two neighbours with alpha 255 and red 100
                        // and 200 give r = 76500 and a = 510, so red becomes 150 and alpha 510 / 2
                        // = 255. At most eight neighbours count, and 8 * 255 * 255 fits easily in
                        // 32 bits.
                        ++k, a += n[3], r += n[0] * n[3], g += n[1] * n[3], b += n[2] * n[3];
                    }
                // Without a covered neighbour both divisors would be zero. Such a texel is not
                // written at all, so scratch must be cleared before the call for it to come out as
                // zero.
                if (k == 0)
                    continue;
                d[0] = (uint8_t)(r / a), d[1] = (uint8_t)(g / a), d[2] = (uint8_t)(b / a), d[3] = (uint8_t)(a / k);
            }
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // Averages a 2 x 2 block per channel, rounding down: 10, 11, 11 and 11 sum to
                    // 43 and give 10. Output texel (1, 1) reads columns 2 and 3 of rows 2 and 3.
                    // With an odd width or height the last column or row is left out.
                    const uint8_t* p = scratch + ((size_t)(2 * y) * w + 2 * x) * 4 + c;
                    out[((size_t)y * (w / 2) + x) * 4 + c] = (uint8_t)((p[0] + p[4] + p[(size_t)w * 4] + p[(size_t)w * 4 + 4]) >> 2);
                }
    }

    void DilateAndHalve512(benchmark::State& state)
    {
        const int w = 512, h = 512;
        std::vector<uint8_t> image((size_t)w * h * 4, 0), scratch(image.size(), 0), out(image.size() / 4, 0), plain(out.size(), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (((x / 8) + (y / 8)) % 3 != 0)
                {
                    uint8_t* t = &image[((size_t)y * w + x) * 4];
                    t[0] = (uint8_t)x, t[1] = (uint8_t)y, t[2] = 77, t[3] = 255;
                }
        PairedSamples samples;
        for (auto _ : state)
        {
            samples.Run([&] { return PairedSamples::Seconds([&] { PostProcessGIImage8(image.data(), w, h, 1, 1, out.data(), nullptr); }); },
                        [&] {
                            return PairedSamples::Seconds([&] {
                                // Part of the timed anchor, and needed in each iteration, because
                                // PlainDilateAndHalve leaves texels without covered neighbours
                                // untouched.
                                std::fill(scratch.begin(), scratch.end(), 0);
                                PlainDilateAndHalve(image.data(), scratch.data(), plain.data(), w, h);
                            });
                        });
        }
        samples.Report(state, "ratioVsPlainLoop");
        // Compares the bytes of the last iteration, so 1 confirms that both sides did the same
        // arithmetic and the ratio compares equal work.
        state.counters["sameResult"] = out == plain ? 1 : 0;
        state.counters["withinSlice"] = samples.EngineMedian() < 0.008 ? 1 : 0;
    }
    BENCHMARK(DilateAndHalve512)->Unit(benchmark::kMillisecond)->Iterations(21);
}

ZOLVA_ENGINE_BENCHMARK_MAIN()
