// Saved views in the running app, on the phone screen, with the touch markers' preference on. The
// first run turns and zooms the model and hides a part (session commands), taps "Save view" on the
// Saved page (the model page is what it saves), turns the model elsewhere and changes the parts,
// opens the Saved page and taps the view's row: the camera comes back within 1e-4 and every part's
// visibility as it was saved. With a finger held on the model a second view is saved: its picture
// is the frame of that moment with the finger's touch marker in it, and apart from the marker it
// is the first view's picture again (the restore reproduced the scene). "View" shows the picture in
// the snapshot viewer where the layout puts it; with a finger resting on the picture (its marker
// drawn on it), "Mail" leaves a draft and its screenshot in the sandbox's outbox and "Photo album"
// the same screen in its album. A second run on the same
// sandbox, with 98 more views beside the two, lists all 100, scrolls to the end and restores the
// first view from its row there.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const MainRunScreen kPhone{"phone", {375, 667}, 2, "iPhone10,1", false};

// The saved items' numbers (level2.txt, "saved items"), in canvas units (one a point here): the
// "Save view" button 44 tall along the Saved page's foot, 8 in; the Saved page's list 8 inside the
// page, as tall as its rows up to 432 (it scrolls past that), 72 a row (the "View" button 72 x 44,
// 8 in from the row's right); the viewer's picture frame 8 in from the sides, 104 shorter than the content area and
// 8 up, its picture fitted into it; its three buttons 44 tall, 8 above its foot, a third of its
// width each less 8. The touch marker is 24 units square, of colour 0.8, 0.1, 0.8.
constexpr double kSaveH = 44, kSaveInset = 8;
constexpr double kListInset = 8, kListCap = 432, kRowHeight = 72, kOpenW = 72, kOpenInset = 8;
constexpr double kFrameInsetX = 8, kFrameShrink = 112, kFrameShift = 8, kButtonFoot = 8, kButtonH = 44;
constexpr double kMarker = 24;
const uint8_t kMarkerColour[3] = {uint8_t(std::lround(0.8 * 255)), uint8_t(std::lround(0.1 * 255)), uint8_t(std::lround(0.8 * 255))};

constexpr double kCanvasW = 375, kCanvasH = 667;
double ContentTop() { return ViewerContentTop(kCanvasH); }
double ContentBottom() { return ViewerContentBottom(kCanvasH); }

// A canvas point (from the lower left) as the input file's point (from the top left).
struct Point
{
    double x, y;
};
Point InputPoint(double x, double y) { return {x, kCanvasH - y}; }
std::string Touch(int frame, const char* phase, int id, Point p)
{
    char line[96];
    std::snprintf(line, sizeof(line), "frame %d %s id=%d x=%.2f y=%.2f\n", frame, phase, id, p.x, p.y);
    return line;
}
std::string Tap(int frame, Point p) { return Touch(frame, "began", 1, p) + Touch(frame + 2, "ended", 1, p); }

Point SaveButton() { return InputPoint(kCanvasW / 2, ContentBottom() + kSaveInset + kSaveH / 2); }
Point SavedTab() { return InputPoint(kCanvasW * 3.5 / 4, kViewerTabBar / 2); }
double ListTop() { return ContentTop() - kListInset; }
// The foot of a list of at least six rows (the cap).
double ListBottom() { return ListTop() - kListCap; }
Point RowName(int row) { return InputPoint(kCanvasW / 2, ListTop() - kRowHeight * (row + 0.5)); }
Point RowOpen(int row) { return InputPoint(kCanvasW - kListInset - kOpenInset - kOpenW / 2, ListTop() - kRowHeight * (row + 0.5)); }
Point ViewerButton(int index)
{
    return InputPoint(kCanvasW * (index + 0.5) / 3, ContentBottom() + kButtonFoot + kButtonH / 2);
}

// The place on the model where the finger rests while the second view is taken, and the place on
// the viewer's picture where one rests while it is mailed and kept (points).
constexpr Point kFinger{40, 330};
constexpr Point kPen{250, 400};

std::string Prefs(const std::string& commands)
{
    return "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"TouchMarkersShown\",\"i\",1],[\"sample.commands\",\"@\",\"" +
           commands + "\"]]}";
}

using Rest = CameraRest;
double RestGap(const Rest& a, const Rest& b)
{
    double gap = 0;
    for (int i = 0; i < 10; ++i)
    {
        double d = std::fabs(a.values[i] - b.values[i]);
        if (i >= 3 && i < 6)
            d = std::min(d, std::fabs(360 - d));    // angles wrap
        gap = std::max(gap, d);
    }
    return gap;
}

bool IsMarker(const uint8_t* p)
{
    return std::abs(p[0] - kMarkerColour[0]) <= 3 && std::abs(p[1] - kMarkerColour[1]) <= 3 && std::abs(p[2] - kMarkerColour[2]) <= 3;
}

// The first run's session (update numbers of the session commands are counted from the main
// scene's first frame; the taps are at frames of the run, well after the scene is up).
// The viewer opens in the switcher's 0.75 s transition (its cover grows out of the row's
// thumbnail), so its buttons take taps some 25 frames after "View".
constexpr int kFirstFrames = 485, kCaptureEvery = 5;
constexpr int kFirstTab = 120, kSaveTap = 160, kSavedTab = 240, kRowTap = 275, kFingerDown = 315, kFingerUp = 345, kSavedAgain = 350, kOpenTap = 385,
              kMailTap = 435, kAlbumTap = 450, kCloseTap = 465, kPenDown = 430, kPenUp = 460;

struct FirstRun
{
    std::string text;
    int status = -1;
    fs::path root, sandbox, captures;
};

class SavedItemsRun : public AppBundleRun
{
protected:
    // The first run, once for the program: its sandbox goes on into the second run's copy.
    const FirstRun& First()
    {
        static TemporaryFolder* folder = TemporaryFolder::NewForProcess();
        static FirstRun run;
        if (run.status != -1)
            return run;
        run.root = fs::path(folder->Path()) / "first";
        run.sandbox = run.root / "sandbox";
        run.captures = run.root / "captures";
        fs::create_directories(run.sandbox / "Library/Preferences");
        fs::create_directories(run.captures);
        // View A (turned, zoomed, the ventricles hidden) is saved; view B (turned and zoomed
        // elsewhere, the ventricles shown, a lung hidden) is on screen when A is restored.
        std::ofstream(run.sandbox / "Library/Preferences/zolva.userdefaults.json")
            << Prefs("10 route SessionCommands~OrbitTo~35,20,9\\n11 route SessionCommands~HidePart~PT_Heart.Ventricles\\n"
                     "140 route SessionCommands~OrbitTo~-60,-15,20\\n141 route SessionCommands~ShowPart~PT_Heart.Ventricles\\n"
                     "142 route SessionCommands~HidePart~PT_Lung.LeftUpper\\n250 route SavedItems~SaveView");
        std::ofstream(run.root / "session.txt") << Tap(kFirstTab, SavedTab()) << Tap(kSaveTap, SaveButton()) << Tap(kSavedTab, SavedTab())
                                                << Tap(kRowTap, RowName(0))
                                                << Touch(kFingerDown, "began", 2, kFinger) << Touch(kFingerUp, "ended", 2, kFinger)
                                                << Tap(kSavedAgain, SavedTab()) << Tap(kOpenTap, RowOpen(1)) << Touch(kPenDown, "began", 3, kPen)
                                                << Tap(kMailTap, ViewerButton(1)) << Tap(kAlbumTap, ViewerButton(0)) << Touch(kPenUp, "ended", 3, kPen)
                                                << Tap(kCloseTap, ViewerButton(2));
        const fs::path output = run.root / "output.txt";
        const std::string command = ShellQuoted(m_Bin / "zolva-player") + " " + ShellQuoted(m_Bundle) + " --sandbox " + ShellQuoted(run.sandbox) +
                                    " --headless --screen 375x667@2 --device-model iPhone10,1 --verbose --mail-outbox --frames " +
                                    std::to_string(kFirstFrames) + " --capture " + ShellQuoted(run.captures) + " --capture-every " +
                                    std::to_string(kCaptureEvery) + " --input " + ShellQuoted(run.root / "session.txt") + " > " + ShellQuoted(output) +
                                    " 2>&1";
        run.status = std::system(command.c_str());
        run.text = ReadTextFile(output);
        return run;
    }

    // The run's frame (as the captures count them) of an engine frame: the last "Frame <n>:" line
    // of the verbose log is the run's last frame.
    static int RunFrameOf(const std::string& text, int frames, int engineFrame)
    {
        int last = -1;
        for (const std::string& line : LogLines(text))
            std::sscanf(line.c_str(), "Frame %d:", &last);
        return last < 0 ? -1 : engineFrame + frames - last;
    }
    static fs::path Saved(const fs::path& sandbox, const std::string& folder, const std::string& name)
    {
        return sandbox / "Documents/SavedViews" / folder / name;
    }
};

TEST_F(SavedItemsRun, ASavedViewIsListedAndRestoresTheCameraAndEveryPartsVisibility)
{
    const FirstRun& run = First();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    EXPECT_EQ(std::string::npos, run.text.find("xception")) << LogTail(run.text);
    const std::vector<SavedViewLine> taken = SavedViewLines(run.text, "taken"), restored = SavedViewLines(run.text, "restored:");
    ASSERT_EQ(2u, taken.size()) << LogTail(run.text);
    ASSERT_EQ(1u, restored.size()) << LogTail(run.text);
    EXPECT_NE(taken[0].id, taken[1].id);
    // View A as the session left it, and the restore of its row back to exactly that, read from
    // the scene after the restore.
    EXPECT_NE(std::string::npos, taken[0].state.find("yaw 35.00000 pitch 20.00000 roll 0.00000 distance 9.00000")) << taken[0].state;
    EXPECT_NE(std::string::npos, taken[0].state.find("PT_Heart.Ventricles")) << taken[0].state;
    EXPECT_EQ(std::string::npos, taken[0].state.find("PT_Lung.LeftUpper")) << taken[0].state;
    EXPECT_EQ(taken[0].id, restored[0].id);
    EXPECT_EQ(taken[0].state, restored[0].state);
    EXPECT_EQ(1, CountLogLines(run.text, "SavedItems: the saved list shows 1 views"));
    EXPECT_EQ(1, CountLogLines(run.text, "SavedItems: the saved list shows 2 views"));

    // The camera's resting places: A, then B, then A again within 1e-4 (position, angles, distance
    // and target), far from B.
    const std::vector<Rest> rests = CameraRests(run.text);
    ASSERT_GE(rests.size(), 4u) << LogTail(run.text);
    const Rest& a = rests[1];
    const Rest& b = rests[2];
    const Rest& back = rests[3];
    EXPECT_NEAR(9.0, a.values[6], 1e-4);
    EXPECT_GT(RestGap(a, b), 1.0);
    EXPECT_LE(RestGap(a, back), 1e-4) << "the restored camera";

    // The record keeps what was restored: the camera's seven numbers and each part's state.
    const std::string record = ReadTextFile(Saved(run.sandbox, "Records", taken[0].id + ".xml"));
    EXPECT_NE(std::string::npos, record.find("<Camera>35,20,0,9,0,5,0</Camera>")) << record;
    EXPECT_NE(std::string::npos, record.find("PT_Heart.Ventricles:2")) << record;
    EXPECT_NE(std::string::npos, record.find("PT_Lung.LeftUpper:0")) << record;
    for (const SavedViewLine& v : taken)
    {
        EXPECT_TRUE(fs::exists(Saved(run.sandbox, "Pictures", v.id + ".png"))) << v.id;
        EXPECT_TRUE(fs::exists(Saved(run.sandbox, "Thumbnails", v.id + "_thumb.png"))) << v.id;
    }
}

TEST_F(SavedItemsRun, TheSnapshotIsTheFrameOfItsMomentWithTheTouchMarkerAndTheRestoredScene)
{
    const FirstRun& run = First();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    const std::vector<SavedViewLine> taken = SavedViewLines(run.text, "taken");
    ASSERT_EQ(2u, taken.size()) << LogTail(run.text);
    const CapturedFrame first = ReadPngFrame(Saved(run.sandbox, "Pictures", taken[0].id + ".png"));
    const CapturedFrame second = ReadPngFrame(Saved(run.sandbox, "Pictures", taken[1].id + ".png"));
    ASSERT_TRUE(first.read) << first.error;
    ASSERT_TRUE(second.read) << second.error;
    ASSERT_EQ(kPhone.Width(), second.width);
    ASSERT_EQ(kPhone.Height(), second.height);

    // The frame of the moment: the first capture at or after the frame the view was taken in,
    // while the finger still rests (nothing moves then); and the capture before the finger came
    // down, which lacks the marker.
    const int at = RunFrameOf(run.text, kFirstFrames, taken[1].frame);
    ASSERT_GE(at, kFingerDown) << "the view was taken before the finger came down";
    const int captured = (at + kCaptureEvery - 1) / kCaptureEvery * kCaptureEvery;
    ASSERT_LT(captured, kFingerUp);
    const CapturedFrame moment = ReadCapturedFrame(run.captures.string(), captured);
    const CapturedFrame before = ReadCapturedFrame(run.captures.string(), kFingerDown / kCaptureEvery * kCaptureEvery - kCaptureEvery);
    ASSERT_TRUE(moment.read) << moment.error;
    ASSERT_TRUE(before.read) << before.error;
    const CapturedFrame& framed = moment;
    const CapturedFrame& earlier = before;
    EXPECT_GE(FrameSameShare(second, framed), 0.999) << "the picture is the frame " << captured;

    // The marker: its square around the finger's pixel, in the picture and not in the frame
    // before the finger nor in the first view's picture.
    const double cx = kFinger.x * kPhone.scale, cy = kFinger.y * kPhone.scale, half = kMarker * kPhone.Canvas() / 2;
    int inside = 0, total = 0;
    for (double dx = -half + 3; dx <= half - 3; dx += 4)
        for (double dy = -half + 3; dy <= half - 3; dy += 4)
        {
            ++total;
            inside += IsMarker(second.Pixel(int(cx + dx), int(cy + dy)));
        }
    EXPECT_EQ(total, inside) << "the touch marker in the snapshot";
    EXPECT_FALSE(IsMarker(second.Pixel(int(cx + half + 3), int(cy)))) << "the marker is no wider than its 24 units";
    EXPECT_FALSE(IsMarker(earlier.Pixel(int(cx), int(cy))));
    EXPECT_FALSE(IsMarker(first.Pixel(int(cx), int(cy))));
    // Apart from the marker the second view is the first one's picture: the restore put the
    // camera and the parts back as they were drawn.
    EXPECT_GE(FrameSameShare(first, second, cx, cy, half + 2), 0.999);
    EXPECT_LT(FrameSameShare(first, second), 1.0);
}

TEST_F(SavedItemsRun, TheViewerShowsThePictureAndTheMailLeavesADraftWithTheScreenshot)
{
    const FirstRun& run = First();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    // The viewer's picture is fitted into its frame: the frame's size in units, the picture's
    // aspect from its pixels, and the finger's marker where the fit puts that point.
    const double frameW = kCanvasW - 2 * kFrameInsetX, frameH = (ContentTop() - ContentBottom()) - kFrameShrink;
    const double frameMid = (ContentTop() + ContentBottom()) / 2 + kFrameShift;
    const double aspect = double(kPhone.Width()) / kPhone.Height();
    const double shownH = std::min(frameH, frameW / aspect), shownW = shownH * aspect;
    const double left = kCanvasW / 2 - shownW / 2, top = frameMid + shownH / 2;
    const double u = kFinger.x * kPhone.scale / kPhone.Width(), v = kFinger.y * kPhone.scale / kPhone.Height();
    const auto [column, row] = ViewerCanvasPixel(left + u * shownW, top - v * shownH, kPhone.Canvas(), kPhone.Height());
    const CapturedFrame shown = ReadCapturedFrame(run.captures.string(), kPenDown - kCaptureEvery);
    ASSERT_TRUE(shown.read) << shown.error;
    EXPECT_TRUE(IsMarker(shown.Pixel(column, row))) << column << "," << row;
    // Outside the fitted picture, beside it, the viewer's own page.
    const auto [outside, outsideRow] = ViewerCanvasPixel(left - 6, top - v * shownH, kPhone.Canvas(), kPhone.Height());
    EXPECT_FALSE(IsMarker(shown.Pixel(outside, outsideRow)));

    // The draft: one text file and its attachment, which is the viewer's screen at that moment.
    const fs::path outbox = run.sandbox / "Documents/Outbox";
    const std::string draft = ReadTextFile(outbox / "Mail_0001.txt");
    EXPECT_NE(std::string::npos, draft.find("Attachment: Mail_0001_screenshot.png (image/png)")) << draft;
    EXPECT_NE(std::string::npos, draft.find("Subject: ")) << draft;
    EXPECT_EQ(1, CountLogLines(run.text, "NativeShare: the mail draft is " + (outbox / "Mail_0001.txt").string()));
    EXPECT_FALSE(fs::exists(outbox / "Mail_0002.txt"));
    const CapturedFrame attached = ReadPngFrame(outbox / "Mail_0001_screenshot.png");
    ASSERT_TRUE(attached.read) << attached.error;
    ASSERT_EQ(kPhone.Width(), attached.width);
    EXPECT_TRUE(IsMarker(attached.Pixel(column, row)));
    const CapturedFrame& framed = shown;
    // The finger resting on the picture marks it in what is shared (and was not there before); the
    // mail's own tap may still show its marker over the button.
    const int penX = int(kPen.x * kPhone.scale), penY = int(kPen.y * kPhone.scale);
    EXPECT_TRUE(IsMarker(attached.Pixel(penX, penY)));
    EXPECT_FALSE(IsMarker(shown.Pixel(penX, penY)));
    EXPECT_GE(FrameSameShare(attached, framed), 0.99);

    // "Photo album" keeps the same screen as the album's first picture in the sandbox.
    const CapturedFrame album = ReadPngFrame(run.sandbox / "Documents/PhotoAlbum/IMG_0001.png");
    ASSERT_TRUE(album.read) << album.error;
    EXPECT_TRUE(IsMarker(album.Pixel(column, row)));
    EXPECT_TRUE(IsMarker(album.Pixel(penX, penY)));
    EXPECT_GE(FrameSameShare(album, framed), 0.99);
    EXPECT_FALSE(fs::exists(run.sandbox / "Documents/PhotoAlbum/IMG_0002.png"));
}

// A plain PNG of one colour.
void WriteSolidPng(const fs::path& path, int width, int height, const uint8_t colour[3])
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = colour[0], rgba[i + 1] = colour[1], rgba[i + 2] = colour[2], rgba[i + 3] = 255;
    std::string error;
    ASSERT_TRUE(uikit::WritePng(path.string(), rgba.data(), width, height, error)) << error;
}

TEST_F(SavedItemsRun, TheNextRunListsAHundredViewsScrollsToTheEndAndRestoresFromThere)
{
    const FirstRun& first = First();
    ASSERT_EQ(0, first.status) << LogTail(first.text);
    const std::vector<SavedViewLine> taken = SavedViewLines(first.text, "taken");
    ASSERT_EQ(2u, taken.size());
    // The first run's sandbox, its preferences without the session commands, and 98 views more,
    // named "Copy 00" to "Copy 97" so that they sort before "View 1" and "View 2", each with a
    // blue thumbnail of its own.
    const fs::path sandbox = m_Root / "second";
    fs::copy(first.sandbox, sandbox, fs::copy_options::recursive);
    std::ofstream(sandbox / "Library/Preferences/zolva.userdefaults.json")
        << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"TouchMarkersShown\",\"i\",1]]}";
    const uint8_t blue[3] = {0, 0, 255};
    const std::string record = ReadTextFile(Saved(sandbox, "Records", taken[0].id + ".xml"));
    for (int i = 0; i < 98; ++i)
    {
        char id[16], name[16];
        std::snprintf(id, sizeof(id), "copy_%02d", i);
        std::snprintf(name, sizeof(name), "Copy %02d", i);
        std::string text = record;
        text.replace(text.find(taken[0].id), taken[0].id.size(), id);
        text.replace(text.find("View 1"), 6, name);
        std::ofstream(Saved(sandbox, "Records", std::string(id) + ".xml")) << text;
        WriteSolidPng(Saved(sandbox, "Thumbnails", std::string(id) + "_thumb.png"), 256, 206, blue);
    }

    // The Saved page, then drags up the list from near its foot to near its top until it can go
    // no further, then a tap on the row above the last: the first run's "View 1". A drag moves
    // the list by its last three quarters (its first step passes the drag threshold); two drags
    // more than the hundred rows need past the list's height.
    std::ostringstream session;
    session << Tap(120, SavedTab());
    const Point low = InputPoint(kCanvasW / 2, ListBottom() + 20), high = InputPoint(kCanvasW / 2, ListTop() - 20);
    const int drags = int(std::ceil((100 * kRowHeight - kListCap) / ((ListTop() - ListBottom() - 40) * 3 / 4))) + 2;
    int frame = 160;
    for (int drag = 0; drag < drags; ++drag, frame += 6)
    {
        session << Touch(frame, "began", 1, low);
        for (int step = 1; step <= 4; ++step)
            session << Touch(frame + step, "moved", 1, {low.x, low.y + (high.y - low.y) * step / 4});
        session << Touch(frame + 5, "ended", 1, high);
    }
    const int scrolled = frame + 10, tapRow = scrolled + 5, frames = tapRow + 40;
    session << Touch(tapRow, "began", 1, InputPoint(kCanvasW / 2, ListBottom() + kRowHeight * 1.5))
            << Touch(tapRow + 2, "ended", 1, InputPoint(kCanvasW / 2, ListBottom() + kRowHeight * 1.5));
    const fs::path sessionFile = m_Root / "second-session.txt", captures = m_Root / "second-captures";
    std::ofstream(sessionFile) << session.str();
    fs::create_directories(captures);
    const std::string text = RunInSandbox(sandbox, m_Bundle,
                                          "--screen 375x667@2 --device-model iPhone10,1 --verbose --frames " + std::to_string(frames) + " --capture " +
                                              ShellQuoted(captures) + " --capture-every 5 --input " + ShellQuoted(sessionFile),
                                          "second");
    EXPECT_EQ(1, CountLogLines(text, "SavedItems: the saved list shows 100 views")) << LogTail(text);
    const std::vector<SavedViewLine> restored = SavedViewLines(text, "restored:");
    ASSERT_EQ(1u, restored.size()) << LogTail(text);
    EXPECT_EQ(taken[0].id, restored[0].id);
    EXPECT_EQ(taken[0].state, restored[0].state);

    // The thumbnails at the list's head before the scroll are the copies' blue; at its foot after
    // it, the second view's, with its touch marker.
    auto thumbnail = [&](const CapturedFrame& f, double rowTop, int& blues, int& markers) {
        blues = markers = 0;
        for (double x = kListInset + 8 + 2; x < kListInset + 8 + 80 - 2; x += 1)
            for (double y = rowTop - 4 - 2; y > rowTop - 4 - 64 + 2; y -= 1)
            {
                const auto [c, r] = ViewerCanvasPixel(x, y, kPhone.Canvas(), kPhone.Height());
                const uint8_t* p = f.Pixel(c, r);
                blues += p[0] < 8 && p[1] < 8 && p[2] > 247;
                markers += IsMarker(p);
            }
    };
    const CapturedFrame head = ReadCapturedFrame(captures.string(), 155), foot = ReadCapturedFrame(captures.string(), scrolled / 5 * 5);
    ASSERT_TRUE(head.read) << head.error;
    ASSERT_TRUE(foot.read) << foot.error;
    int blues = 0, markers = 0;
    thumbnail(head, ListTop(), blues, markers);
    EXPECT_GT(blues, 74 * 58 * 9 / 10) << "the first row shows a copy's thumbnail";
    EXPECT_EQ(0, markers);
    thumbnail(foot, ListBottom() + kRowHeight, blues, markers);
    EXPECT_EQ(0, blues) << "the last row shows the second view, not a copy";
    EXPECT_GT(markers, 0) << "the second view's thumbnail with its touch marker";
}
}
