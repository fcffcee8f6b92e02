// The movie, scene view and part-selection topics and the part information panel in the main job,
// on the phone screen, each a session of its own on the built bundle (the topic opened by the
// session's OpenTopic, then real taps). Everything expected comes from the sources and the bundle's
// files: a part-selection row lights its part (pixels in the item's colour, lit, where the test
// projects the part through the camera the log reports, none before the tap) and flies the camera
// to the part's centre at the framing rule's distance and the item's angles; a scene view topic
// fades the parts its page names (the opaque lung colour turned to a veil, the heart kept) and
// its row moves the view to its part, keeping the view's angles; the movie topic's button plays the
// movie with the German subtitles (each cue logged once with its text, a bright line inside the
// subtitle band exactly while a cue is up, within a movie frame) and the movie's decoded frames,
// its sound in --audio-out; the panel's narration toggle plays the part's clip (its envelope in
// --audio-out from the frame the play is logged).

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/AudioDecodeSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"
#include "Libraries/AppPlugins/SrtParser.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The phone: 375 x 667 points at scale 2, the main canvas at 2 (a unit is a point).
constexpr int kKindsW = 750, kKindsH = 1334;
constexpr double kKindsFov = 60, kKindsMaxDistance = 55, kKindsFraming = 8;
// The taps come well after the main scene shows (up to about 210 frames on a loaded machine) and
// the topic opened at the session's fifth update has shown (some 40 frames).
constexpr int kKindsTapFrame = 300;
// The rows and buttons tapped, in points from the top left: the rows (44 points tall, 1 apart)
// follow the topic's article in the bottom panel's scroll view, which a drag upwards scrolls to its
// end, so the last row lies on the screen's bottom edge; the movie button is centred on the screen;
// the panel's narration toggle stands 8 in from its right edge (the content area's width less 66,
// from 8) and 4 above its bottom (8 above the content area's, the tab bar's 49 above the screen's).
constexpr double kRowX = 100, kLastRowY = 667 - 22, kFirstRowY = 662;
constexpr double kListenX = 8 + (375 - 66) - 8 - 48, kListenY = 667 - 49 - 8 - 4 - 22;

struct KindsVec
{
    double x, y, z;
};
KindsVec Sub(KindsVec a, KindsVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(KindsVec a, KindsVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A "ViewLogger: camera at rest" line: the camera's place and angles, the orbit's distance and target.
struct KindsRest
{
    bool found = false;
    KindsVec at{}, angles{}, target{};
    double distance = 0;
};
KindsRest ParseRest(const std::string& line)
{
    KindsRest rest;
    rest.found = std::sscanf(line.c_str(), "ViewLogger: camera at rest at %lf,%lf,%lf angles %lf,%lf,%lf distance %lf target %lf,%lf,%lf", &rest.at.x, &rest.at.y,
                             &rest.at.z, &rest.angles.x, &rest.angles.y, &rest.angles.z, &rest.distance, &rest.target.x, &rest.target.y,
                             &rest.target.z) == 10;
    return rest;
}

// The first rest line after the first line that starts with `after`.
KindsRest RestAfter(const std::string& log, const std::string& after)
{
    const std::vector<std::string> lines = LogLines(log);
    bool seen = false;
    for (const std::string& line : lines)
    {
        seen = seen || line.rfind(after, 0) == 0;
        if (seen && line.rfind("ViewLogger: camera at rest", 0) == 0)
            return ParseRest(line);
    }
    return {};
}

// The camera looking along its angles (x pitch down, y yaw, as the engine turns): forward, right, up.
struct KindsCamera
{
    KindsVec at, forward, right, up;
};
KindsCamera CameraOf(const KindsRest& rest)
{
    constexpr double r = 3.14159265358979323846 / 180;
    const double ax = rest.angles.x * r, ay = rest.angles.y * r;
    return {rest.at,
            {std::sin(ay) * std::cos(ax), -std::sin(ax), std::cos(ay) * std::cos(ax)},
            {std::cos(ay), 0, -std::sin(ay)},
            {std::sin(ay) * std::sin(ax), std::cos(ax), std::cos(ay) * std::sin(ax)}};
}
// The pixel (column, row from the top) of a world point.
std::pair<double, double> Project(const KindsCamera& camera, KindsVec p)
{
    const KindsVec v = Sub(p, camera.at);
    const double t = std::tan(kKindsFov * 0.5 * 3.14159265358979323846 / 180), depth = Dot(v, camera.forward);
    const double x = Dot(v, camera.right) / depth / (t * kKindsW / kKindsH), y = Dot(v, camera.up) / depth / t;
    return {(x + 1) / 2 * kKindsW, (1 - y) / 2 * kKindsH};
}

// A part's centre in the world (the chest's parts file; the model's parent scales it 5 times) and
// its ellipsoid's radii there.
KindsVec PartCentre(const std::map<std::string, ViewerPart>& parts, const std::string& name)
{
    const ViewerVec m = ViewerWorld(parts, name, {0, 0, 0});
    return {m.x * kViewerModelScale, m.y * kViewerModelScale, m.z * kViewerModelScale};
}

// An attribute of the element of `name`'s item in a topic page's source.
double ItemNumber(const std::string& page, const std::string& name, const std::string& attribute)
{
    const size_t at = page.find("name=\"" + name + "\"");
    const size_t start = page.rfind("<item", at), end = page.find("/>", at);
    std::smatch found;
    const std::string item = at == std::string::npos ? std::string() : page.substr(start, end - start);
    return std::regex_search(item, found, std::regex(" " + attribute + "=\"([-0-9.]+)\"")) ? std::atof(found[1].str().c_str()) : std::nan("");
}

// The stored state of a user of `language` with the tour closed, and the session's commands.
void KindsWritePrefs(const fs::path& sandbox, const std::string& language, const std::string& commands)
{
    fs::create_directories(sandbox / "Library/Preferences");
    std::ofstream(sandbox / "Library/Preferences/zolva.userdefaults.json", std::ios::trunc)
        << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"Language\",\"@\",\"" << language
        << "\"],[\"app.language.nonEnglish\",\"i\"," << (language == "en" ? 0 : 1) << "],[\"sample.commands\",\"@\",\"" << commands << "\"]]}";
}

// A drag upwards in the bottom panel, far enough to scroll its article to the end.
std::string ScrollArticle(int frame)
{
    std::ostringstream out;
    for (int i = 0; i <= 10; ++i)
        out << "frame " << frame + i << " " << (i == 0 ? "began" : i == 10 ? "ended" : "moved") << " id=1 x=" << kRowX << " y=" << 655 - 40 * i << "\n";
    return out.str();
}

// A tap of the session's input at a point (points from the top left).
std::string Tap(int frame, double x, double y)
{
    std::ostringstream out;
    out << "frame " << frame << " began id=1 x=" << x << " y=" << y << "\nframe " << frame + 4 << " ended id=1 x=" << x << " y=" << y << "\n";
    return out.str();
}

// A pixel of the lit part: the item's colour (1, 0.85, 0.2) under the scene's light, so red high,
// green near it and blue far below; the model's own reds, pinks and bone never are.
bool IsLit(const uint8_t* p) { return p[0] > 120 && p[1] > 0.7 * p[0] && p[1] <= p[0] + 8 && p[2] < 0.45 * p[0]; }
// The lungs' opaque pink (ModelViewerRunTests' rule: red high, green and blue about equal, well
// above the heart's) and the heart's red.
bool IsOpaqueLung(const uint8_t* p) { return p[0] > 150 && std::abs(p[1] - p[2]) < 25 && p[1] > 0.45 * p[0] && p[1] < 0.85 * p[0]; }
// A lung faded over the background: the see-through pink, grey and darker than the opaque one
// (red below its floor, green and blue about equal and a little below red); the background's green
// and the heart never are.
bool IsLungVeil(const uint8_t* p) { return p[0] > 100 && p[0] <= 150 && std::abs(p[1] - p[2]) < 12 && p[1] > 0.7 * p[0] && p[1] < p[0] - 10; }
bool IsHeart(const uint8_t* p) { return p[0] > 90 && p[1] < 0.35 * p[0] && p[2] < 0.4 * p[0]; }

class TopicKindsRun : public AppBundleRun
{
protected:
    struct Session
    {
        std::string log;
        fs::path captures, audio;
        int status = -1;
        int lastCapture = -1;
    };
    // One run per name for the program: the player with these preferences and input on the phone,
    // every `every` frames captured, the sound written out.
    const Session& Shared(const std::string& name, const std::string& language, const std::string& commands, const std::string& input, int frames, int every)
    {
        static TemporaryFolder* folder = TemporaryFolder::NewForProcess();
        static std::map<std::string, Session> sessions;
        if (const auto found = sessions.find(name); found != sessions.end())
            return found->second;
        const fs::path root = fs::path(folder->Path()) / name, sandbox = root / "sandbox";
        Session session;
        session.captures = root / "captures";
        session.audio = root / "out.wav";
        fs::create_directories(session.captures);
        KindsWritePrefs(sandbox, language, commands);
        std::ofstream(root / "input.txt") << input;
        const std::string command = ShellQuoted(m_Bin / "zolva-player") + " " + ShellQuoted(m_Bundle) + " --sandbox " + ShellQuoted(sandbox) +
                                    " --headless --screen 375x667@2 --verbose --frames " + std::to_string(frames) + " --input " +
                                    ShellQuoted(root / "input.txt") + " --capture " + ShellQuoted(session.captures) + " --capture-every " +
                                    std::to_string(every) + " --audio-out " + ShellQuoted(session.audio) + " > " + ShellQuoted(root / "log.txt") + " 2>&1";
        session.status = std::system(command.c_str());
        session.log = ReadTextFile(root / "log.txt");
        session.lastCapture = (frames - 1) / every * every;
        return sessions[name] = session;
    }
    std::map<std::string, ViewerPart> Parts()
    {
        return ViewerReadParts(m_Source / "SampleData/App/Models/anatomy.parts.txt");
    }
    CapturedFrame Frame(const Session& session, int index)
    {
        CapturedFrame frame = ReadCapturedFrame(session.captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        if (frame.read)
        {
            EXPECT_EQ(kKindsW, frame.width);
        }
        return frame;
    }
    void SetUp() override
    {
        SetUpWithSources("the topic pages and the parts file");
    }
};

// The part-selection topic of the heart's chambers: the "Right atrium" row (the first, whose top
// shows at the screen's bottom under the page's two lines) lights the right atrium in its item's
// colour and flies the camera to it; a tap on the lit atrium then picks it.
TEST_F(TopicKindsRun, APartSelectionRowLightsItsPartAndFliesTheCameraToIt)
{
    const std::string name = "Heart~PT_Heart.RightAtrium";
    const auto parts = Parts();
    const KindsVec centre = PartCentre(parts, name);
    const std::vector<double> radii = ViewerSetting(parts, name, "radii");
    ASSERT_EQ(3u, radii.size());
    const std::string page = ReadTextFile(m_Source / "SampleData/App/Catalog/Topics/heart_parts.xml");
    const double yaw = ItemNumber(page, "PT_Heart.RightAtrium", "yaw"), pitch = ItemNumber(page, "PT_Heart.RightAtrium", "pitch");
    ASSERT_FALSE(std::isnan(yaw) || std::isnan(pitch));
    const double distance = kKindsMaxDistance * 2 * std::max(radii[0], radii[1]) * kViewerModelScale / kKindsFraming;
    // Where the flight should leave the camera, and the atrium's outline there: a tap on the model
    // after the flight lands half its radius up and right of its centre, clear of the ventricles in
    // front of its lower left.
    KindsRest expected;
    expected.angles = {pitch, std::fmod(yaw + 360, 360), 0};
    const KindsCamera planned = CameraOf(expected);
    expected.at = {centre.x - planned.forward.x * distance, centre.y - planned.forward.y * distance, centre.z - planned.forward.z * distance};
    const KindsCamera camera = CameraOf(expected);
    const auto [cx, cy] = Project(camera, centre);
    const double radius = radii[0] * kViewerModelScale / Dot(Sub(centre, camera.at), camera.forward) /
                          std::tan(kKindsFov * 0.5 * 3.14159265358979323846 / 180) * kKindsH / 2;
    const int partX = int(cx + 0.5 * radius), partY = int(cy - 0.5 * radius);
    constexpr int kPartTapFrame = kKindsTapFrame + 144;

    const Session& run = Shared("parts", "en", "5 route SessionCommands~OpenTopic~heart_parts",
                                Tap(kKindsTapFrame + 40, kRowX, kFirstRowY) + Tap(kPartTapFrame, partX / 2.0, partY / 2.0), 460, 20);
    ASSERT_EQ(0, run.status) << LogTail(run.log);
    ASSERT_EQ(1, CountLogLines(run.log, "PartViewPoint: lit \"PT_Heart.RightAtrium\"")) << "the tap is not on the right atrium's row\n" << LogTail(run.log);

    // The flight: to the part's centre, its larger side framed by the rule, at the item's angles.
    const KindsRest rest = RestAfter(run.log, "PartViewPoint: lit");
    ASSERT_TRUE(rest.found) << "the camera never came to rest after the row\n" << LogTail(run.log);
    EXPECT_NEAR(centre.x, rest.target.x, 1e-3);
    EXPECT_NEAR(centre.y, rest.target.y, 1e-3);
    EXPECT_NEAR(centre.z, rest.target.z, 1e-3);
    EXPECT_NEAR(distance, rest.distance, 1e-3);
    EXPECT_NEAR(pitch, rest.angles.x, 1e-3);
    EXPECT_NEAR(std::fmod(yaw + 360, 360), rest.angles.y, 1e-3);
    EXPECT_NEAR(expected.at.x, rest.at.x, 1e-3);
    EXPECT_NEAR(expected.at.y, rest.at.y, 1e-3);
    EXPECT_NEAR(expected.at.z, rest.at.z, 1e-3);

    // The frame at rest: the lit pixels lie on the atrium where the camera projects it (its
    // outline's radius there), and there are enough of them to be the part, not a stray pixel.
    const CapturedFrame lit = Frame(run, run.lastCapture), before = Frame(run, kKindsTapFrame + 40);
    ASSERT_TRUE(lit.read && before.read);
    int count = 0, outside = 0, earlier = 0;
    double sx = 0, sy = 0;
    for (int y = 0; y < kKindsH; ++y)
        for (int x = 0; x < kKindsW; ++x)
        {
            earlier += IsLit(before.Pixel(x, y));
            if (!IsLit(lit.Pixel(x, y)))
                continue;
            ++count;
            sx += x;
            sy += y;
            outside += std::hypot(x - cx, y - cy) > radius * 1.15;
        }
    EXPECT_EQ(0, earlier) << "a part is lit before the row's tap";
    ASSERT_GT(count, int(0.1 * 3.14159 * radius * radius)) << "the atrium is not lit (radius " << radius << " px at " << cx << ", " << cy << ")";
    EXPECT_EQ(0, outside) << "lit pixels away from the atrium";
    EXPECT_LT(std::hypot(sx / count - cx, sy / count - cy), radius) << "the lit region is not where the atrium is";

    // The pick agrees with the frame: the tap on a lit pixel of the open topic's view names the lit
    // part (the atrium shares its material's pick colour with the other chambers, so this takes the
    // pick's second render with each part's own colour), and it is the session's only pick.
    ASSERT_TRUE(IsLit(lit.Pixel(partX, partY))) << "the tap at " << partX << ", " << partY << " is not on the lit atrium";
    EXPECT_EQ(1, CountLogLinesStarting(run.log, "PartCaption: picked PT_Heart.RightAtrium:")) << "the pick does not name the lit part\n" << LogTail(run.log);
    EXPECT_EQ(1, CountLogLinesStarting(run.log, "PartCaption: picked ")) << LogTail(run.log);
}

// The scene view of the heart in the chest: its page fades the lungs (every "PT_Lung." part) and
// its "Left atrium" row (the last) moves the view to the atrium, the view's angles kept.
TEST_F(TopicKindsRun, ASceneViewFadesItsPartsAndItsRowMovesTheViewToThePart)
{
    // The topic opens later here, so that captures of the main screen come first.
    const Session& run = Shared("view", "en", "60 route SessionCommands~OpenTopic~heart_view",
                                ScrollArticle(kKindsTapFrame + 10) + Tap(kKindsTapFrame + 40, kRowX, kLastRowY), 460, 20);
    ASSERT_EQ(0, run.status) << LogTail(run.log);
    const auto parts = Parts();
    int lungs = 0;
    for (const auto& [name, part] : parts)
        lungs += name.find("~PT_Lung.") != std::string::npos;
    ASSERT_GT(lungs, 0);
    EXPECT_EQ(1, CountLogLines(run.log, "SceneRoutines: faded \"PT_Lung\" (" + std::to_string(lungs) + " parts)")) << LogTail(run.log);
    EXPECT_EQ(0, CountLogLinesStarting(run.log, "SceneRoutines: the model has no part")) << LogTail(run.log);

    // The row's move: to the atrium's centre, from its larger side by the rule, angles unchanged.
    const KindsRest shown = RestAfter(run.log, "TopicScreenHost: opening"), moved = RestAfter(run.log, "SceneRoutines: faded");
    ASSERT_TRUE(shown.found && moved.found) << LogTail(run.log);
    const std::string name = "Heart~PT_Heart.LeftAtrium";
    const KindsVec centre = PartCentre(parts, name);
    const std::vector<double> radii = ViewerSetting(parts, name, "radii");
    const double distance = kKindsMaxDistance * 2 * std::max(radii[0], radii[1]) * kViewerModelScale / kKindsFraming;
    EXPECT_NEAR(centre.x, moved.target.x, 1e-3);
    EXPECT_NEAR(centre.y, moved.target.y, 1e-3);
    EXPECT_NEAR(centre.z, moved.target.z, 1e-3);
    EXPECT_NEAR(distance, moved.distance, 1e-3);
    EXPECT_NEAR(shown.angles.x, moved.angles.x, 1e-3);
    EXPECT_NEAR(shown.angles.y, moved.angles.y, 1e-3);
    const KindsCamera camera = CameraOf(moved);
    EXPECT_NEAR(centre.z - camera.forward.z * distance, moved.at.z, 1e-3);

    // Faded lungs: the main screen before the topic (the capture showing most of them) shows their
    // opaque pink, the topic's last frame keeps them only as veils over the background (where two
    // faded lobes overlap the pink builds up again, so some of it is left) while the heart stays
    // red. The model's part of the topic's page lies between its header and its bottom panel, left
    // of the tools.
    auto count = [](const CapturedFrame& frame, bool (*is)(const uint8_t*)) {
        int n = 0;
        for (int y = 100; y < 900; ++y)
            for (int x = 0; x < 640; ++x)
                n += is(frame.Pixel(x, y));
        return n;
    };
    int homeLung = 0;
    for (int index = 0; index < run.lastCapture; index += 20)
        if (const CapturedFrame home = ReadCapturedFrame(run.captures.string(), index); home.read)
            homeLung = std::max(homeLung, count(home, IsOpaqueLung));
    const CapturedFrame topic = Frame(run, run.lastCapture);
    ASSERT_TRUE(topic.read);
    const int topicLung = count(topic, IsOpaqueLung), topicVeil = count(topic, IsLungVeil), topicHeart = count(topic, IsHeart);
    EXPECT_GT(homeLung, 20000) << "the main screen shows no lung to fade";
    EXPECT_LT(topicLung, homeLung / 3) << "the lungs are not faded";
    EXPECT_GT(topicVeil, 20000) << "the faded lungs do not show through";
    EXPECT_GT(topicHeart, 20000) << "the heart is not shown";
}

// The movie topic in German: its button plays the movie with the German subtitles and its sound.
TEST_F(TopicKindsRun, TheMovieTopicsButtonPlaysTheMovieWithSubtitlesInTheLanguageAndItsSound)
{
    const fs::path raw = m_Bundle / "Data/Raw";
    srt::SubtitleTrack german, english;
    std::string why;
    ASSERT_TRUE(srt::ReadSubtitleFile((raw / "Subtitles/de/movie.srt").string(), german, why)) << why;
    ASSERT_TRUE(srt::ReadSubtitleFile((raw / "Subtitles/en/movie.srt").string(), english, why)) << why;
    ASSERT_FALSE(german.cues.empty());
    encodedmovie::Decoded decoded;
    ASSERT_TRUE(encodedmovie::Decode((raw / "movie.mp4").string(), decoded));
    ASSERT_GE(decoded.frames.size(), size_t(10));
    AVFormatContext* probe = nullptr;
    ASSERT_EQ(0, avformat_open_input(&probe, (raw / "movie.mp4").c_str(), nullptr, nullptr));
    avformat_find_stream_info(probe, nullptr);
    const int stream = av_find_best_stream(probe, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(stream, 0);
    const int movieW = probe->streams[stream]->codecpar->width, movieH = probe->streams[stream]->codecpar->height;
    const double fps = av_q2d(probe->streams[stream]->avg_frame_rate);
    avformat_close_input(&probe);

    constexpr int every = 3, frames = 420;
    // The movie button fills the middle of the screen.
    const Session& run = Shared("movie", "de", "5 route SessionCommands~OpenTopic~movie", Tap(kKindsTapFrame, 187.5, 333.5), frames, every);
    ASSERT_EQ(0, run.status) << LogTail(run.log);
    EXPECT_EQ(1, CountLogLines(run.log, "Dismissing movie player")) << "the button did not play the movie\n" << LogTail(run.log);
    for (size_t i = 0; i < german.cues.size(); ++i)
    {
        char at[64];
        std::snprintf(at, sizeof at, " shown at %.3f s: ", german.cues[i].start);
        EXPECT_EQ(1, CountLogLines(run.log, "Subtitle " + german.cues[i].index + at + german.cues[i].text)) << german.cues[i].text;
        if (i < english.cues.size())
        {
            EXPECT_EQ(std::string::npos, run.log.find(english.cues[i].text)) << "the English cue " << i;
        }
    }

    // The picture fitted into the screen, centred; the subtitle band: a line of 18-point text 1.2
    // sizes high, 15 points above the bottom of the screen.
    const double scale = std::min(double(kKindsW) / movieW, double(kKindsH) / movieH);
    const double top = (kKindsH - movieH * scale) / 2, left = (kKindsW - movieW * scale) / 2, bottom = top + movieH * scale;
    const int bandY0 = int(std::floor(kKindsH - 2 * (15 + 1.2 * 18))), bandY1 = int(std::ceil(kKindsH - 2 * 15.0));
    int last = -1, shown = 0, distinct = 0, withLine = 0;
    for (int index = 0; index <= run.lastCapture; index += every)
    {
        const CapturedFrame frame = ReadCapturedFrame(run.captures.string(), index);
        ASSERT_TRUE(frame.read) << index << ": " << frame.error;
        double bestDiff = 0;
        const int best = ClosestDecodedFrame(frame, decoded.frames, movieW, movieH, left, top, scale, bestDiff);
        if (bestDiff > 6)
            continue;    // the app's screen, not the movie
        EXPECT_GE(best, last) << "capture " << index << " goes back in the movie";
        distinct += best != last;
        last = best;
        ++shown;
        int bright = 0;
        for (int y = std::max(bandY0, int(std::ceil(bottom))); y < bandY1; ++y)
            for (int x = 0; x < kKindsW; ++x)
            {
                const uint8_t* p = frame.Pixel(x, y);
                bright += p[0] >= 160 && p[1] >= 160 && p[2] >= 160;
            }
        const double t = decoded.times[size_t(best)];
        bool inside = false, near = false;
        for (const auto& cue : german.cues)
        {
            inside = inside || (t >= cue.start + 1 / fps && t < cue.end - 1 / fps);
            near = near || (t >= cue.start - 1 / fps && t < cue.end + 1 / fps);
        }
        withLine += bright > 0;
        if (bright > 0)
        {
            EXPECT_TRUE(near) << "capture " << index << " shows a subtitle at " << t << " s, outside every cue";
        }
        else
        {
            EXPECT_FALSE(inside) << "capture " << index << " lacks the subtitle at " << t << " s";
        }
    }
    EXPECT_GE(distinct, int(decoded.frames.size()) / 3) << "the picture hardly changes (" << shown << " captures of the movie)";
    EXPECT_GT(withLine, 0);

    // The movie's sound in the output: its envelope from the output's first sound on.
    DecodedSound track, out;
    ASSERT_TRUE(DecodeMovieSound((raw / "movie.mp4").string(), track));
    ASSERT_TRUE(ReadWaveBytes(ReadTextFile(run.audio), 0, out));
    const std::vector<double> outEnv = SoundEnvelope(out), trackEnv = SoundEnvelope(track);
    const size_t onset = SoundOnset(outEnv), trackOnset = SoundOnset(trackEnv);
    ASSERT_LT(onset, outEnv.size()) << "the output is silent";
    const size_t length = trackEnv.size() - trackOnset - 2;
    EXPECT_GT(EnvelopeCorrelation(outEnv, onset, trackEnv, trackOnset, length), 0.9) << "not the movie's sound";
}

// The part information panel in English: a tap selects the heart's ventricles, the panel's
// narration toggle plays their clip, which the output holds from the frame the play is logged.
TEST_F(TopicKindsRun, TheInformationPanelsNarrationTogglePlaysThePartsClip)
{
    const Session& run = Shared("narration", "en", "", Tap(kKindsTapFrame, 187.5, 333.5) + Tap(kKindsTapFrame + 60, kListenX, kListenY), 560, 100);
    ASSERT_EQ(0, run.status) << LogTail(run.log);
    ASSERT_EQ(1, CountLogLines(run.log, "PartCaption: picked PT_Heart.Ventricles: Ventricles")) << LogTail(run.log);
    const std::string play = "NarrationPlayer: play \"PT_Heart.Ventricles\" (clip \"HeartNarration\")";
    ASSERT_EQ(1, CountLogLines(run.log, play)) << "the toggle did not play the clip\n" << LogTail(run.log);
    // The panel finds the part's description as the caption does and, with no view controller in
    // the main screen, sizes itself without an error.
    EXPECT_EQ(std::string::npos, run.log.find("is refused: names use only")) << LogTail(run.log);
    EXPECT_EQ(0, CountLogLines(run.log, "ModelController: there is no view controller in the scene")) << LogTail(run.log);

    DecodedSound out, clip;
    ASSERT_TRUE(ReadWaveBytes(ReadTextFile(run.audio), 0, out));
    const std::string resource = ReadTextFile(m_Bundle / "Data/narration.resource");
    // HeartNarration is the first WAVE: the builder writes the clips in name order.
    ASSERT_TRUE(ReadWaveBytes(resource, resource.find("RIFF"), clip));
    const std::vector<double> outEnv = SoundEnvelope(out), clipEnv = SoundEnvelope(clip);
    const size_t onset = SoundOnset(outEnv), clipOnset = SoundOnset(clipEnv);
    ASSERT_LT(onset, outEnv.size()) << "the output is silent";
    // Silent until the play (the scene makes no sound), then the clip: the output runs on the
    // player's frames (30 a second from its first), and the toggle plays at the tap's release.
    const int release = kKindsTapFrame + 60 + 4;
    EXPECT_NEAR(release / 30.0 + double(clipOnset) / 100, double(onset) / 100, 2.0 / 30);
    const size_t length = clipEnv.size() - clipOnset - 2;
    ASSERT_GE(outEnv.size(), onset + length) << "the run ends inside the narration";
    EXPECT_GT(EnvelopeCorrelation(outEnv, onset, clipEnv, clipOnset, length), 0.9) << "not the clip";
}
}
