// The sample scene's widget canvas driven by a scripted session of touches in the whole shell in
// this process: an overlay canvas whose scaler fits its 800 x 600 reference to the screen's width,
// a button labelled in the DejaVu dynamic font, an image, a text, a toggle, a slider, a clipped
// scroll view, a round mask over stripes, a dropdown and a text field typed into through the
// on-screen keyboard (SampleData/PlayerData/level0.txt). The expected
// places and colours of the probes are worked out here from the scene's numbers (the canvas scale,
// the widgets' anchors, places and sizes); the board script's log gives the widgets' values. The
// managed allocations of the main thread are counted at the end of every frame.

#include "Classes/ShellMain.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/WidgetRunSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
// The screen: 240 x 150 points at scale 2, so 480 x 300 pixels; the scaler matches the width of
// its 800 x 600 reference: 0.6 pixels per canvas unit, and the canvas is 800 x 500 units.
constexpr int kWidgetScreenW = 480, kWidgetScreenH = 300;
constexpr double kWidgetScale = 480.0 / 800.0;

// A widget rectangle in canvas units about the canvas centre (y up): centre and size.
struct WidgetRect
{
    double x, y, w, h;
};

// The same rectangle in pixels: columns [x0, x1), rows from the top [row0, row1).
struct WidgetPixels
{
    double x0, x1, row0, row1;
};

WidgetPixels WidgetToPixels(WidgetRect r)
{
    const double cx = kWidgetScreenW * 0.5 + r.x * kWidgetScale, cy = kWidgetScreenH * 0.5 + r.y * kWidgetScale;
    const double hw = r.w * 0.5 * kWidgetScale, hh = r.h * 0.5 * kWidgetScale;
    return {cx - hw, cx + hw, kWidgetScreenH - (cy + hh), kWidgetScreenH - (cy - hh)};
}

// A point in canvas units as the session's touch position in points (from the top left).
void WidgetTouchPoint(double ux, double uy, double& px, double& py)
{
    px = (kWidgetScreenW * 0.5 + ux * kWidgetScale) / 2.0;
    py = (kWidgetScreenH - (kWidgetScreenH * 0.5 + uy * kWidgetScale)) / 2.0;
}

// The widgets' rectangles as the scene places them (centre anchors, the pivot at the centre).
const WidgetRect kButtonRect = {-250, 180, 250, 80};
const WidgetRect kLabelRect = {-250, 180, 230, 70}; // stretched over the button, 20 x 10 smaller
const WidgetRect kMarkerRect = {-60, 180, 60, 60};
const WidgetRect kSwatchRect = {150, 180, 150, 80};
const WidgetRect kCaptionRect = {0, 80, 300, 60};
const WidgetRect kToggleRect = {-300, 0, 60, 60};
const WidgetRect kCheckRect = {-300, 0, 40, 40};
const WidgetRect kSliderRect = {100, 0, 400, 40};
constexpr double kHandleWidth = 20;
const WidgetRect kScrollRect = {-200, -160, 240, 150};
constexpr double kBandHeight = 75;
const WidgetRect kMaskRect = {200, -160, 150, 150};
// The dropdown, its caption (10 units narrower) and its open list: the template hangs 2 units
// below it, three items of 40 units from the list's top.
const WidgetRect kDropdownRect = {320, 100, 140, 40};
const WidgetRect kCaptionTextRect = {320, 100, 130, 40};
constexpr double kListTop = 100 - 20 - 2, kItemHeight = 40;
const WidgetRect kListRect = {320, kListTop - 3 * kItemHeight / 2, 140, 3 * kItemHeight};
// The name field and its text, stretched over it 10 units in from the sides and 5 from the top and
// bottom; the caret is 4 units wide.
const WidgetRect kNameFieldRect = {0, -160, 140, 50};
const WidgetRect kNameTextRect = {0, -160, 120, 40};
constexpr double kCaretWidth = 4;

// The scene's colours.
const WidgetColour kBackdrop = {0.15, 0.15, 0.2};
const WidgetColour kButtonFace = {0.2, 0.6, 0.9};
const WidgetColour kMarkerGreen = {0.1, 0.8, 0.2};
const WidgetColour kSwatchYellow = {0.9, 0.8, 0.1};
const WidgetColour kToggleWhite = {1, 1, 1};
const WidgetColour kCheckGreen = {0.1, 0.5, 0.1};
const WidgetColour kTrackGrey = {0.4, 0.4, 0.45};
const WidgetColour kFillOrange = {1, 0.5, 0};
const WidgetColour kHandleWhite = {1, 1, 1};
const WidgetColour kBands[6] = {{0.9, 0.1, 0.1}, {0.1, 0.9, 0.1}, {0.1, 0.1, 0.9}, {0.9, 0.9, 0.1}, {0.9, 0.1, 0.9}, {0.1, 0.9, 0.9}};
// The stripes texture's opaque stripe (255, 64, 32).
const WidgetColour kStripeOrange = {1, 64 / 255.0, 32 / 255.0};
const WidgetColour kDropdownGrey = {0.85, 0.85, 0.85};
const WidgetColour kItemBlue = {0.7, 0.8, 1};
const WidgetColour kNameFieldCream = {0.95, 0.95, 0.85};
const WidgetColour kCaretMagenta = {0.8, 0.2, 0.6};



// Every pixel of the rectangle shrunk by `margin` pixels has the colour; the count of others.
int WidgetMismatches(const CapturedFrame& f, WidgetPixels r, WidgetColour c, int margin, std::string* first)
{
    int bad = 0;
    for (int row = (int)std::ceil(r.row0) + margin; row < (int)std::floor(r.row1) - margin; ++row)
        for (int x = (int)std::ceil(r.x0) + margin; x < (int)std::floor(r.x1) - margin; ++x)
            if (!WidgetIs(f, x, row, c))
            {
                if (bad++ == 0 && first != nullptr)
                    *first = WidgetPixelText(f, x, row);
            }
    return bad;
}

bool WidgetInside(WidgetPixels r, int x, int row, int grow = 0)
{
    return x + 0.5 >= r.x0 - grow && x + 0.5 <= r.x1 + grow && row + 0.5 >= r.row0 - grow && row + 0.5 <= r.row1 + grow;
}


// The frames of the session (display-link frames; the board shows the widgets at update 40).
constexpr int kShownFrame = 39;
constexpr int kPressFrame = 50, kReleaseFrame = 60;
constexpr int kOutsideFrame = 66;
constexpr int kToggleFrame = 72;
constexpr int kSliderFrame = 78;
constexpr int kScrollFrame = 88;
constexpr int kOpenFrame = 100, kPickFrame = 108;
// The name field: tapped, the keyboard's text becomes "Heart", then its Done closes it.
constexpr int kNameTapFrame = 112, kNameTypeFrame = 118, kNameDoneFrame = 126;
constexpr int kWidgetFrames = 140;

std::string WidgetSession()
{
    std::string s;
    auto line = [&](int frame, const char* phase, int id, double ux, double uy) {
        double px, py;
        WidgetTouchPoint(ux, uy, px, py);
        char text[128];
        std::snprintf(text, sizeof(text), "frame %d %s id=%d x=%.3f y=%.3f\n", frame, phase, id, px, py);
        s += text;
    };
    // Press the button in its middle, hold it, release it there.
    line(kPressFrame, "began", 1, kButtonRect.x, kButtonRect.y);
    line(kReleaseFrame, "ended", 1, kButtonRect.x, kButtonRect.y);
    // A tap on the backdrop, below the caption and above the slider.
    line(kOutsideFrame, "began", 2, 0, -50 + 10);
    line(kOutsideFrame + 1, "ended", 2, 0, -50 + 10);
    // Tap the toggle.
    line(kToggleFrame, "began", 3, kToggleRect.x, kToggleRect.y);
    line(kToggleFrame + 1, "ended", 3, kToggleRect.x, kToggleRect.y);
    // Press the slider's handle where it stands (value 0: the track's left end), drag it to three
    // quarters of the track in three steps.
    const double left = kSliderRect.x - kSliderRect.w / 2;
    line(kSliderFrame, "began", 4, left, kSliderRect.y);
    line(kSliderFrame + 1, "moved", 4, left + kSliderRect.w * 0.25, kSliderRect.y);
    line(kSliderFrame + 2, "moved", 4, left + kSliderRect.w * 0.5, kSliderRect.y);
    line(kSliderFrame + 3, "moved", 4, left + kSliderRect.w * 0.75, kSliderRect.y);
    line(kSliderFrame + 4, "ended", 4, left + kSliderRect.w * 0.75, kSliderRect.y);
    // Drag the scroll content up: two small moves that stay within the 10-pixel drag threshold
    // and then pass it (the drag starts from where it is then), then 120 pixels more.
    const double startY = kScrollRect.y, startedY = startY + 12 / kWidgetScale;
    line(kScrollFrame, "began", 5, kScrollRect.x, startY);
    line(kScrollFrame + 1, "moved", 5, kScrollRect.x, startY + 6 / kWidgetScale);
    line(kScrollFrame + 2, "moved", 5, kScrollRect.x, startedY);
    line(kScrollFrame + 3, "moved", 5, kScrollRect.x, startedY + 40 / kWidgetScale);
    line(kScrollFrame + 4, "moved", 5, kScrollRect.x, startedY + 80 / kWidgetScale);
    line(kScrollFrame + 5, "moved", 5, kScrollRect.x, startedY + 120 / kWidgetScale);
    line(kScrollFrame + 6, "ended", 5, kScrollRect.x, startedY + 120 / kWidgetScale);
    // Tap the dropdown open, then its third item.
    line(kOpenFrame, "began", 6, kDropdownRect.x, kDropdownRect.y);
    line(kOpenFrame + 1, "ended", 6, kDropdownRect.x, kDropdownRect.y);
    const double thirdItemY = kListTop - 2.5 * kItemHeight;
    line(kPickFrame, "began", 7, kDropdownRect.x, thirdItemY);
    line(kPickFrame + 1, "ended", 7, kDropdownRect.x, thirdItemY);
    line(kNameTapFrame, "began", 8, kNameFieldRect.x, kNameFieldRect.y);
    line(kNameTapFrame + 1, "ended", 8, kNameFieldRect.x, kNameFieldRect.y);
    s += "frame " + std::to_string(kNameTypeFrame) + " keyboard text=Heart\n";
    s += "frame " + std::to_string(kNameDoneFrame) + " keyboard done\n";
    return s;
}

// The ink of a text: pixels far from the colour behind it, inside and outside the rectangle
// (grown by a pixel for the glyphs' smoothed edges).
struct WidgetInk
{
    int inside = 0, outside = 0;
    int mostRuns = 0;          // the most separate runs of ink along one row
    std::vector<bool> pattern; // inside the rectangle, row by row
};

WidgetInk WidgetTextInk(const CapturedFrame& f, WidgetPixels text, WidgetPixels area, WidgetColour behind)
{
    WidgetInk ink;
    for (int row = (int)std::floor(area.row0); row < (int)std::ceil(area.row1); ++row)
    {
        int runs = 0;
        bool previous = false;
        for (int x = (int)std::floor(area.x0); x < (int)std::ceil(area.x1); ++x)
        {
            const bool inked = !WidgetIs(f, x, row, behind, 12.0);
            runs += inked && !previous ? 1 : 0;
            previous = inked;
            if (WidgetInside(text, x, row, 1))
            {
                ink.inside += inked ? 1 : 0;
                ink.pattern.push_back(inked);
            }
            else
                ink.outside += inked ? 1 : 0;
        }
        ink.mostRuns = std::max(ink.mostRuns, runs);
    }
    return ink;
}
}

TEST(WidgetCaptureRun, TheSampleWidgetsAnswerAScriptedSessionOfTouches)
{
    const std::string bundle = SampleBundleBesideTestProgram();
    if (!std::filesystem::exists(bundle + "/Data/globalgamemanagers"))
        GTEST_SKIP() << "the sample bundle is not built at " << bundle << " (ninja SampleBundle)";
    TemporaryFolder folder;
    const std::string session = folder / "touches.txt";
    {
        std::ofstream out(session);
        out << WidgetSession();
    }
    const std::string captures = folder / "captures";
    if (std::filesystem::is_directory("/dev/shm"))
        setenv("TMPDIR", "/dev/shm", 1);
    std::vector<std::string> args = {"WidgetCaptureRunTests", bundle, "--temporary-sandbox", "--headless", "--frames", std::to_string(kWidgetFrames),
                                     "--screen", "240x150@2", "--input", session, "--capture", captures, "--capture-every", "1"};
    static WidgetAllocationProbe probe;
    probe.counts.clear();
    probe.remaining = kWidgetFrames + 20;
    probe.quietFromFrame = kPressFrame;
    RegisterEndOfFrameCallback(&probe, false);
    LogCapture log;
    ASSERT_EQ(0, RunShellWithArguments(args));

    // The board's log: shown at update 40, the click, the toggle on, the slider's three steps and
    // the scroll positions (the content 450 units high in a view of 150).
    std::vector<std::string> board;
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message.rfind("WidgetBoard: ", 0) == 0)
            board.push_back(entry.message);
    ASSERT_GE(board.size(), 4u);
    EXPECT_EQ("WidgetBoard: update 40 showed the widgets", board[0]);
    EXPECT_EQ("WidgetBoard: button clicked", board[1]);
    EXPECT_EQ("WidgetBoard: toggle on", board[2]);
    std::vector<double> slider, scrollY;
    for (const std::string& line : board)
    {
        if (line.rfind("WidgetBoard: slider ", 0) == 0)
            slider.push_back(std::atof(line.c_str() + 20));
        double x = 0, y = 0;
        if (std::sscanf(line.c_str(), "WidgetBoard: scroll %lf %lf", &x, &y) == 2)
            scrollY.push_back(y);
    }
    // Within a pixel's worth of the track (240 pixels).
    const double pixelOfTrack = 1.0 / (kSliderRect.w * kWidgetScale);
    ASSERT_EQ(3u, slider.size());
    EXPECT_NEAR(0.25, slider[0], pixelOfTrack);
    EXPECT_NEAR(0.5, slider[1], pixelOfTrack);
    EXPECT_NEAR(0.75, slider[2], pixelOfTrack);
    // 120 pixels are 200 units of the 300 the content can move: 1 - 200 / 300 of the way down.
    const double scrolledUnits = 120 / kWidgetScale;
    ASSERT_FALSE(scrollY.empty());
    EXPECT_NEAR(1.0 - scrolledUnits / (6 * kBandHeight - kScrollRect.h), scrollY.back(), 1.0 / (kScrollRect.h * kWidgetScale));
    // The dropdown's third item picked: its last change; then the name field's value as the
    // keyboard gave it, and the end of the edit with it.
    std::vector<std::string> dropdownAndName;
    for (const std::string& line : board)
        if (line.rfind("WidgetBoard: dropdown ", 0) == 0 || line.rfind("WidgetBoard: name ", 0) == 0)
            dropdownAndName.push_back(line);
    ASSERT_GE(dropdownAndName.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"WidgetBoard: dropdown 2", "WidgetBoard: name changed 'Heart'", "WidgetBoard: name ended 'Heart'"}),
              std::vector<std::string>(dropdownAndName.end() - 3, dropdownAndName.end()));
    EXPECT_EQ("WidgetBoard: name ended 'Heart'", board.back());
    // The keyboard the field opened: the default type, no autocorrection (a standard field),
    // single line, not secure, no limit, the empty value as its text.
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeLog).Message("Keyboard: opened with type 0, autocorrection 0, multiline 0, secure 0, "
                                                                        "alert 0, character limit 0, text '', placeholder ''")));

    auto frame = [&](int index) {
        CapturedFrame f = ReadCapturedFrame(captures, index);
        EXPECT_TRUE(f.read) << f.error;
        EXPECT_EQ(kWidgetScreenW, f.width);
        EXPECT_EQ(kWidgetScreenH, f.height);
        return f;
    };
    const CapturedFrame before = frame(kPressFrame - 2);
    const CapturedFrame held = frame(kPressFrame + 3);
    const CapturedFrame released = frame(kReleaseFrame + 3);
    const CapturedFrame afterOutside = frame(kOutsideFrame + 4);
    const CapturedFrame open = frame(kPickFrame - 2);
    const CapturedFrame last = frame(kWidgetFrames - 1);
    ASSERT_TRUE(before.read && held.read && released.read && afterOutside.read && open.read && last.read);

    std::string where;
    // The board shows the widgets at update 40, which runs before frame 39 is presented: frame 38
    // shows the scene alone, frame 39 the widgets.
    const CapturedFrame hidden = frame(kShownFrame - 1), shown = frame(kShownFrame);
    ASSERT_TRUE(hidden.read && shown.read);
    const WidgetPixels swatch = WidgetToPixels(kSwatchRect);
    EXPECT_EQ(0, WidgetMismatches(shown, swatch, kSwatchYellow, 1, &where)) << where;
    EXPECT_GT(WidgetMismatches(hidden, swatch, kSwatchYellow, 1, nullptr), 0.9 * (swatch.x1 - swatch.x0 - 2) * (swatch.row1 - swatch.row0 - 2));
    EXPECT_TRUE(WidgetIs(shown, 5, 10, kBackdrop));
    EXPECT_FALSE(WidgetIs(hidden, 5, 10, kBackdrop));
    const WidgetPixels button = WidgetToPixels(kButtonRect), label = WidgetToPixels(kLabelRect);
    // Before the press: the face colour around the label, the backdrop beside the button, no
    // marker yet (its fill amount is 0), the swatch's colour.
    const WidgetPixels faceTop = {button.x0, button.x1, button.row0, label.row0};
    EXPECT_EQ(0, WidgetMismatches(before, faceTop, kButtonFace, 1, &where)) << where;
    EXPECT_EQ(0, WidgetMismatches(before, WidgetToPixels(kMarkerRect), kBackdrop, 0, &where)) << "no marker before the click: " << where;
    EXPECT_EQ(0, WidgetMismatches(before, WidgetToPixels(kSwatchRect), kSwatchYellow, 1, &where)) << where;
    EXPECT_TRUE(WidgetIs(before, (int)button.x0 - 3, (int)(button.row0 + button.row1) / 2, kBackdrop));
    // The label's glyphs: ink within the label's rectangle only.
    const WidgetPixels around = {button.x0 + 1, button.x1 - 1, button.row0 + 1, button.row1 - 1};
    const WidgetInk pressInk = WidgetTextInk(before, label, around, kButtonFace);
    EXPECT_GT(pressInk.inside, 100);
    EXPECT_EQ(0, pressInk.outside);
    // Glyphs, not filled boxes: a row through "Press" crosses the strokes of its five letters
    // (P's stem and bowl, r's stem, e's two sides, and the s's), each a run of ink of its own.
    EXPECT_GE(pressInk.mostRuns, 8);

    // Held: the pressed tint (half) at once, fade 0.
    const WidgetColour tinted = {kButtonFace.r * 0.5, kButtonFace.g * 0.5, kButtonFace.b * 0.5};
    EXPECT_EQ(0, WidgetMismatches(held, faceTop, tinted, 1, &where)) << where;

    // Released: the face is back to normal, the marker shows, the label reads "Pressed": more
    // ink, a different pattern, still inside its rectangle.
    EXPECT_EQ(0, WidgetMismatches(released, faceTop, kButtonFace, 1, &where)) << where;
    EXPECT_EQ(0, WidgetMismatches(released, WidgetToPixels(kMarkerRect), kMarkerGreen, 1, &where)) << where;
    const WidgetInk pressedInk = WidgetTextInk(released, label, around, kButtonFace);
    EXPECT_GT(pressedInk.inside, pressInk.inside);
    EXPECT_NE(pressInk.pattern, pressedInk.pattern);
    EXPECT_EQ(0, pressedInk.outside);

    // The tap on the backdrop changed nothing at all.
    int changed = 0;
    for (int row = 0; row < kWidgetScreenH; ++row)
        for (int x = 0; x < kWidgetScreenW; ++x)
            changed += std::equal(released.Pixel(x, row), released.Pixel(x, row) + 3, afterOutside.Pixel(x, row)) ? 0 : 1;
    EXPECT_EQ(0, changed) << "pixels changed by a touch outside every widget";

    // The caption's glyphs (white) stay inside its rectangle.
    const WidgetPixels caption = WidgetToPixels(kCaptionRect);
    const WidgetPixels captionArea = {caption.x0 - 30, caption.x1 + 30, caption.row0 - 15, caption.row1 + 15};
    const WidgetInk captionInk = WidgetTextInk(last, caption, captionArea, kBackdrop);
    EXPECT_GT(captionInk.inside, 100);
    EXPECT_EQ(0, captionInk.outside);
    EXPECT_GE(captionInk.mostRuns, 10) << "the strokes of \"Widgets\"";

    // The toggle: its white box with the check mark showing.
    const WidgetPixels toggle = WidgetToPixels(kToggleRect), check = WidgetToPixels(kCheckRect);
    EXPECT_EQ(0, WidgetMismatches(last, check, kCheckGreen, 1, &where)) << where;
    EXPECT_EQ(0, WidgetMismatches(before, check, kToggleWhite, 1, &where)) << "no check mark before the tap: " << where;
    EXPECT_TRUE(WidgetIs(last, (int)toggle.x0 + 2, (int)toggle.row0 + 2, kToggleWhite));

    // The slider at 0.75: the fill from the track's left end to the handle, the handle (20 units)
    // centred there, the track after it.
    const WidgetPixels track = WidgetToPixels(kSliderRect);
    const double handleCentre = track.x0 + 0.75 * (track.x1 - track.x0), handleHalf = kHandleWidth * 0.5 * kWidgetScale;
    const int midRow = (int)((track.row0 + track.row1) / 2);
    for (int x = (int)std::ceil(track.x0) + 1; x < (int)std::floor(track.x1) - 1; ++x)
    {
        WidgetColour want;
        if (x + 1 < handleCentre - handleHalf)
            want = kFillOrange;
        else if (x >= handleCentre - handleHalf + 1 && x + 1 <= handleCentre + handleHalf - 1)
            want = kHandleWhite;
        else if (x >= handleCentre + handleHalf + 1)
            want = kTrackGrey;
        else
            continue; // an edge pixel
        EXPECT_TRUE(WidgetIs(last, x, midRow, want)) << WidgetPixelText(last, x, midRow);
    }

    // The scroll view: the content moved up 200 units, so the view shows it from 200 to 350 units
    // below its top; nothing of the content shows outside the view (it reaches 200 units above).
    const WidgetPixels view = WidgetToPixels(kScrollRect);
    for (int row = (int)std::ceil(view.row0) + 1; row < (int)std::floor(view.row1) - 1; ++row)
    {
        const double unitsBelowTop = (row + 0.5 - view.row0) / kWidgetScale + scrolledUnits;
        const double inBand = std::fmod(unitsBelowTop, kBandHeight);
        if (inBand < 2 || inBand > kBandHeight - 2)
            continue; // a band's edge
        const WidgetColour want = kBands[(int)(unitsBelowTop / kBandHeight)];
        for (int x : {(int)view.x0 + 2, (int)((view.x0 + view.x1) / 2), (int)view.x1 - 3})
            EXPECT_TRUE(WidgetIs(last, x, row, want)) << WidgetPixelText(last, x, row);
    }
    for (int row = (int)view.row0 - 40; row < (int)view.row0 - 1; ++row)
        EXPECT_TRUE(WidgetIs(last, (int)((view.x0 + view.x1) / 2), row, kBackdrop)) << "cut at the view: " << WidgetPixelText(last, (int)((view.x0 + view.x1) / 2), row);
    // Before the drag the view showed the first two bands.
    EXPECT_TRUE(WidgetIs(before, (int)((view.x0 + view.x1) / 2), (int)view.row0 + 5, kBands[0]));

    // The round mask: stripes only inside the circle inscribed in its square (radius 45 pixels);
    // the stripes image, larger than the mask, shows nothing outside it.
    const WidgetPixels mask = WidgetToPixels(kMaskRect);
    const double mx = (mask.x0 + mask.x1) / 2, my = (mask.row0 + mask.row1) / 2, radius = (mask.x1 - mask.x0) / 2;
    int stripeInside = 0;
    for (int row = (int)mask.row0 - 30; row < std::min(kWidgetScreenH, (int)mask.row1 + 30); ++row)
        for (int x = (int)mask.x0 - 30; x < std::min(kWidgetScreenW, (int)mask.x1 + 30); ++x)
        {
            const double d = std::hypot(x + 0.5 - mx, row + 0.5 - my);
            if (d > radius + 1.5)
                EXPECT_TRUE(WidgetIs(last, x, row, kBackdrop)) << "outside the circle: " << WidgetPixelText(last, x, row);
            else if (d < radius - 1.5 && WidgetIs(last, x, row, kStripeOrange, 4.0))
                ++stripeInside;
        }
    EXPECT_GT(stripeInside, 500) << "the opaque stripes show inside the circle";

    // The dropdown: open, its list of three items below it; after the pick the list is gone and
    // the caption reads "Three" instead of "One", its glyphs within the caption's rectangle.
    const WidgetPixels list = WidgetToPixels(kListRect), dropdown = WidgetToPixels(kDropdownRect);
    for (int i = 0; i < 3; ++i)
    {
        const int row = (int)(list.row0 + (i + 0.5) * kItemHeight * kWidgetScale);
        // Right of the item's text and of the slider's track, which the list covers while open.
        const int x = (int)list.x1 - 3;
        EXPECT_TRUE(WidgetIs(open, x, row, kItemBlue)) << "item " << i << ": " << WidgetPixelText(open, x, row);
        EXPECT_TRUE(WidgetIs(last, x, row, kBackdrop)) << "item " << i << " after the pick: " << WidgetPixelText(last, x, row);
    }
    const WidgetPixels captionText = WidgetToPixels(kCaptionTextRect);
    const WidgetPixels dropdownInside = {dropdown.x0 + 1, dropdown.x1 - 1, dropdown.row0 + 1, dropdown.row1 - 1};
    const WidgetInk oneInk = WidgetTextInk(before, captionText, dropdownInside, kDropdownGrey);
    const WidgetInk threeInk = WidgetTextInk(last, captionText, dropdownInside, kDropdownGrey);
    EXPECT_GT(oneInk.inside, 30);
    EXPECT_GT(threeInk.inside, oneInk.inside);
    EXPECT_EQ(0, oneInk.outside + threeInk.outside);
    EXPECT_NE(oneInk.pattern, threeInk.pattern);

    // The name field: nothing in its text before the tap; while the keyboard is open the glyphs of
    // "Heart" inside the text's rectangle, and the caret (a bar 4 units wide, in its own colour)
    // just after them, within the rectangle's height; after Done the same glyphs without the caret.
    const WidgetPixels nameField = WidgetToPixels(kNameFieldRect), nameText = WidgetToPixels(kNameTextRect);
    const WidgetPixels nameInside = {nameField.x0 + 1, nameField.x1 - 1, nameField.row0 + 1, nameField.row1 - 1};
    const CapturedFrame untapped = frame(kNameTapFrame - 2), typing = frame(kNameDoneFrame - 2), closed = frame(kNameDoneFrame + 4);
    ASSERT_TRUE(untapped.read && typing.read && closed.read);
    EXPECT_EQ(0, WidgetMismatches(untapped, nameInside, kNameFieldCream, 0, &where)) << "an empty field: " << where;
    struct CaretBox
    {
        int pixels = 0, x0 = 1 << 20, x1 = -1, row0 = 1 << 20, row1 = -1, outside = 0;
    };
    auto caretIn = [&](const CapturedFrame& f) {
        CaretBox box;
        for (int row = (int)nameField.row0 - 5; row < (int)nameField.row1 + 5; ++row)
            for (int x = (int)nameField.x0 - 5; x < (int)nameField.x1 + 5; ++x)
                if (WidgetIs(f, x, row, kCaretMagenta, 40.0))
                {
                    ++box.pixels;
                    box.outside += WidgetInside(nameText, x, row, 1) ? 0 : 1;
                    box.x0 = std::min(box.x0, x);
                    box.x1 = std::max(box.x1, x + 1);
                    box.row0 = std::min(box.row0, row);
                    box.row1 = std::max(box.row1, row + 1);
                }
        return box;
    };
    // The glyphs' ink: pixels far from both the field's colour and the caret's.
    auto glyphs = [&](const CapturedFrame& f, int& right) {
        WidgetInk ink = WidgetTextInk(f, nameText, nameInside, kNameFieldCream);
        right = -1;
        for (int row = (int)nameInside.row0; row < (int)nameInside.row1; ++row)
            for (int x = (int)nameInside.x0; x < (int)nameInside.x1; ++x)
                if (!WidgetIs(f, x, row, kNameFieldCream, 12.0) && !WidgetIs(f, x, row, kCaretMagenta, 40.0))
                    right = std::max(right, x + 1);
        return ink;
    };
    int typedRight = -1, closedRight = -1;
    const WidgetInk typedInk = glyphs(typing, typedRight), closedInk = glyphs(closed, closedRight);
    EXPECT_GT(closedInk.inside, 40);
    EXPECT_EQ(0, closedInk.outside);
    EXPECT_GE(closedInk.mostRuns, 6) << "the strokes of \"Heart\"";
    const CaretBox caret = caretIn(typing), noCaret = caretIn(closed);
    EXPECT_EQ(0, noCaret.pixels) << "no caret once the keyboard closed";
    ASSERT_GT(caret.pixels, 0) << "the caret shows while the keyboard is open";
    EXPECT_EQ(0, caret.outside) << "the caret stays in the text's rectangle";
    EXPECT_NEAR(kCaretWidth * kWidgetScale, caret.x1 - caret.x0, 1.0) << "the caret's width";
    // The caret spans the line: most of the font size (28 units) high, centred like the text.
    EXPECT_GT(caret.row1 - caret.row0, 0.7 * 28 * kWidgetScale);
    EXPECT_NEAR((nameText.row0 + nameText.row1) / 2, (caret.row0 + caret.row1) / 2.0, 3.0);
    // Just after the last glyph: its pen stands at the end of "Heart".
    EXPECT_GE(caret.x0, closedRight - 1);
    EXPECT_LE(caret.x0, closedRight + 3);
    EXPECT_EQ(closedRight, typedRight) << "the same glyphs with the caret as without";
    EXPECT_GT(typedInk.inside, 40);

    // Steady frames with a held touch (the press, once it has settled, up to before the
    // release) allocate nothing managed; the run as a whole does.
    ASSERT_TRUE(probe.counts.count(kPressFrame + 4) && probe.counts.count(kReleaseFrame - 1));
    EXPECT_EQ(probe.counts[kPressFrame + 4], probe.counts[kReleaseFrame - 1]) << "managed allocations while the touch was held";
    EXPECT_GT(probe.counts.rbegin()->second, probe.counts.begin()->second);
    // Steady frames with the name field focused (the keyboard's text taken, before Done) allocate
    // nothing managed either, though the field reads the keyboard's text every frame.
    ASSERT_TRUE(probe.counts.count(kNameTypeFrame + 3) && probe.counts.count(kNameDoneFrame - 1));
    EXPECT_EQ(probe.counts[kNameTypeFrame + 3], probe.counts[kNameDoneFrame - 1]) << "managed allocations while the field was focused";
}

