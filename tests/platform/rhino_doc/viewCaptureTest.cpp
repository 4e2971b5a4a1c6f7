// Capturing a view into an image file, the application's services and the host's message box.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "rhino/sdk.h"
#include "sceneFixture.h"
#include "win32/standin.h"
#include "win32/winuser.h"
#include "testFolder.h"

using namespace rhino_standin;

namespace {

// Pixels are packed RGB rows with 3 bytes each, so pixel (x, y) starts at (y * width + x) * 3. A
// zero width and height mark a failed read.
struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

Png readPng(const std::filesystem::path& file) {
  Png out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // If the file cannot be opened, an empty Png with no pixels is returned.
  if (!png_image_begin_read_from_file(&image, file.c_str())) return out;
  // Asking for PNG_FORMAT_RGB makes libpng convert whatever is stored into 8-bit RGB, so a 256 x
  // 256 file fills 196608 bytes.
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows. On failure a fresh empty Png is returned, not the
  // half-filled buffer.
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return {};
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

// The capture the plug-in makes: a copy of the view's viewport in the Rendered mode, drawn by a
// pipeline of the mode's class into a bitmap of the view's size, resized to 256 x 256 and written.
bool captureView(CRhinoView& view, const std::filesystem::path& file) {
  // The client rectangle's size is used three times: for the viewport's screen size, for the DIB
  // and for the draw, so all three agree.
  RECT rect;
  view.GetClientRect(rect);
  const CDisplayPipelineAttributes* attrs = CRhinoDisplayAttrsMgr::FindDisplayAttrs(ON_StandardDisplayModeId::Rendered);
  // Every early return comes before WriteToFile, so a failure at any step leaves no file behind.
  if (attrs == nullptr) return false;
  // Drawing from a copy leaves the view's own viewport and its display mode untouched.
  auto viewport = std::make_unique<CRhinoViewport>();
  viewport->CopyFrom(view.ActiveViewport(), true);
  viewport->SetDisplayMode(ON_StandardDisplayModeId::Rendered);
  viewport->SetScreenSize(rect.right - rect.left, rect.bottom - rect.top, false);
  std::unique_ptr<CRhinoDisplayPipeline> pipeline(CreateDisplayPipeline(attrs->Pipeline()));
  if (!pipeline) return false;
  // The pipeline is declared after the viewport, so it is destroyed first.
  // ViewportsAndPipelinesMayGoInEitherOrder shows that either order detaches the pair.
  viewport->AttachPipeline(pipeline.get());
  CRhinoDib dib;
  if (!dib.CreateDib(rect.right - rect.left, rect.bottom - rect.top, 24, true)) return false;
  // Turning the grid off on a copy keeps the shared Rendered attributes unchanged for other
  // callers.
  CDisplayPipelineAttributes changed(*attrs);
  changed.m_bShowGrid = false;
  if (!pipeline->DrawToDib(dib, rect.right - rect.left, rect.bottom - rect.top, changed)) return false;
  // The output is always 256 x 256, whatever the view's size; the tests below rely on this for
  // their pixel indices.
  dib.Resize(ON_2iSize(256, 256), 1);
  return dib.WriteToFile(file.wstring().c_str(), 0);
}

class ViewCapture : public ::testing::Test {
 protected:
  // Clearing the injected failures keeps later tests from inheriting them, and the folder is
  // removed afterwards.
  void TearDown() override {
    setDisplayFailures({});
    std::filesystem::remove_all(dir);
  }
  // Each test gets a fresh scene, so camera moves in one test do not leak into another.
  SmallScene s = makeSmallScene();
  // One folder per test and process: CTest runs the cases in parallel processes.
  std::filesystem::path dir = [] {
    auto d = test_support::privateTempFolder("rhino_doc_capture");
    std::filesystem::create_directories(d);
    return d;
  }();
};

TEST_F(ViewCapture, WritesAThumbnailOfTheSceneThatFollowsTheCamera) {
  CRhinoView* view = s.doc->ActiveView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(captureView(*view, dir / "a.png"));
  const Png a = readPng(dir / "a.png");
  ASSERT_EQ(a.width, 256);
  ASSERT_EQ(a.height, 256);
  // The background is a vertical grey gradient; the wall's brick red must show in front of it.
  int reddish = 0;
  for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3)
    if (a.rgb[i] > a.rgb[i + 1] + 40 && a.rgb[i] > a.rgb[i + 2] + 40) ++reddish;
  // The threshold is 256 * 256 / 100 = 655 pixels, that is, more than 1% of the image.
  EXPECT_GT(reddish, 256 * 256 / 100) << "the brick wall covers part of the picture";

  // The camera swings to the mirrored position across the target. At least a fiftieth of the
  // 196608 bytes (3932) must then change.
  DocumentEditor(*s.doc).setCamera({-8000, 8000, 6000}, {2000, 0, 1000});
  ASSERT_TRUE(captureView(*view, dir / "b.png"));
  const Png b = readPng(dir / "b.png");
  ASSERT_EQ(b.rgb.size(), a.rgb.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) differing += a.rgb[i] != b.rgb[i];
  EXPECT_GT(differing, a.rgb.size() / 50);

  // Looking away from everything leaves only the background.
  DocumentEditor(*s.doc).setCamera({0, 0, -100000}, {0, 0, -200000});
  ASSERT_TRUE(captureView(*view, dir / "c.png"));
  const Png c = readPng(dir / "c.png");
  std::set<int> rowColours;
  // This samples the red byte of every pixel in row 128. Since the background gradient is
  // vertical, a single value across the row means that no geometry was drawn.
  for (int x = 0; x < 256; ++x) rowColours.insert(c.rgb[static_cast<std::size_t>(128 * 256 + x) * 3]);
  EXPECT_EQ(rowColours.size(), 1u);
}

TEST_F(ViewCapture, GeometryReachingBehindTheCameraIsStillDrawnInFront) {
  // Standing on a large red floor: most of its triangles reach behind the camera.
  DocumentBuilder b;
  MaterialSpec red{.name = L"Red", .diffuse = ON_4fColor(1.0f, 0.0f, 0.0f)};
  const int floor = b.addMaterial(red);
  // The floor spans 20000 x 20000 just under z = 0, and the camera stands 170 above it looking
  // ahead.
  b.addObject({.name = L"Floor", .geometry = BoxGeometry{{-10000, -10000, -1}, {10000, 10000, 0}},
               .material = floor, .materialSource = ON::material_from_object});
  b.setActiveView({.viewport = makeViewport(true, {0, 0, 170}, {0, 1000, 100}, {0, 0, 1}, 50, 160, 120),
                   .width = 160, .height = 120});
  auto doc = b.finish();
  ASSERT_TRUE(captureView(*doc->ActiveView(), dir / "floor.png"));
  const Png png = readPng(dir / "floor.png");
  ASSERT_EQ(png.width, 256);
  // Row 250 of 256, column 128: the red byte of a pixel near the bottom centre, where the floor
  // lies just in front of the camera.
  const std::size_t bottomCentre = (static_cast<std::size_t>(250) * 256 + 128) * 3;
  EXPECT_GT(png.rgb[bottomCentre], 100);
  // Green under 20 rules out the grey background, whose channels are roughly equal.
  EXPECT_LT(png.rgb[bottomCentre + 1], 20) << "the floor, not the background";
}

TEST_F(ViewCapture, EachFailurePointStopsTheCaptureWithoutAFile) {
  CRhinoView& view = *s.doc->ActiveView();
  // Each case makes exactly one step fail: the attribute lookup, pipeline creation, DIB creation
  // or drawing.
  const DisplayFailures cases[] = {{.noRenderedAttributes = true}, {.noPipeline = true}, {.dibFails = true},
                                   {.drawFails = true}};
  for (const DisplayFailures& f : cases) {
    setDisplayFailures(f);
    EXPECT_FALSE(captureView(view, dir / "x.png"));
    // The same file name is reused, so any write by an earlier case would show up here.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
  }
  setDisplayFailures({});
  // With no failures injected, a nil pipeline class still gives no pipeline, a zero-width DIB is
  // refused, and resizing a DIB that was never created fails.
  EXPECT_EQ(CreateDisplayPipeline(ON_nil_uuid), nullptr);
  CRhinoDib dib;
  EXPECT_FALSE(dib.CreateDib(0, 10, 24, true));
  EXPECT_FALSE(dib.Resize(ON_2iSize(256, 256), 1)) << "nothing to resize";
}

TEST_F(ViewCapture, ViewportsAndPipelinesMayGoInEitherOrder) {
  auto viewport = std::make_unique<CRhinoViewport>();
  auto pipeline = std::unique_ptr<CRhinoDisplayPipeline>(
      CreateDisplayPipeline(CRhinoDisplayAttrsMgr::FindDisplayAttrs(ON_StandardDisplayModeId::Rendered)->Pipeline()));
  viewport->AttachPipeline(pipeline.get());
  // Destroying the pipeline first clears the viewport's pointer to it.
  pipeline.reset();
  EXPECT_EQ(viewport->Pipeline(), nullptr);
  auto second = std::unique_ptr<CRhinoDisplayPipeline>(
      CreateDisplayPipeline(CRhinoDisplayAttrsMgr::FindDisplayAttrs(ON_StandardDisplayModeId::Shaded)->Pipeline()));
  viewport->AttachPipeline(second.get());
  viewport.reset();
  // Destroying the viewport first clears the pipeline's back pointer, so the pipeline can no
  // longer draw.
  EXPECT_EQ(second->Viewport(), nullptr);
  CRhinoDib dib;
  ASSERT_TRUE(dib.CreateDib(8, 8, 24, true));
  EXPECT_FALSE(second->DrawToDib(dib, 8, 8, CDisplayPipelineAttributes())) << "no viewport to draw";
}

TEST(Application, MeterCallsAreRecordedUnderEitherName) {
  SmallScene s = makeSmallScene();
  resetAppRecords();
  setActiveDoc(s.doc.get());
  // Starting a meter on the range 0 to 10 returns 1.
  EXPECT_EQ(s.doc->StatusBarProgressMeterStart(0, 10, L"Exporting objects...", true, true), 1);
  // Pos returns the previous position, here the start value 0. The calls made through the
  // application and through the document land on the same meter.
  EXPECT_EQ(RhinoApp().StatusBarProgressMeterPos(4, true), 0);
  EXPECT_EQ(meterPosition(), 4);
  // This is a relative step: it returns the old 4 and moves to 7.
  EXPECT_EQ(s.doc->StatusBarProgressMeterPos(3, false), 4);
  // An absolute 50 returns 7 and is clamped to the range maximum of 10.
  EXPECT_EQ(s.doc->StatusBarProgressMeterPos(50, true), 7);
  EXPECT_EQ(meterPosition(), 10) << "kept inside the range";
  s.doc->StatusBarProgressMeterEnd();
  EXPECT_EQ(meterPosition(), -1);
  // The five recorded calls are the start, three position calls and the end.
  const auto calls = meterCalls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, MeterCall::Kind::start);
  EXPECT_EQ(calls[0].label, L"Exporting objects...");
  EXPECT_EQ(calls[0].docSerialNumber, s.doc->RuntimeSerialNumber());
  EXPECT_EQ(calls[1].docSerialNumber, s.doc->RuntimeSerialNumber()) << "the application's meter is the active document's";
  EXPECT_FALSE(calls[2].absolute);
  EXPECT_EQ(calls[4].kind, MeterCall::Kind::end);
  // An empty range (5 to 5) is refused with 0. It comes after the calls were copied, so the count
  // above is unaffected.
  EXPECT_EQ(RhinoApp().StatusBarProgressMeterStart(5, 5, L"empty"), 0);
  setActiveDoc(nullptr);
}

int gTimerRuns = 0;
// The callback kills its own timer, so only the first pump finds it due. A zero elapse makes it
// due at once.
void CALLBACK countTimer(HWND, UINT, UINT_PTR id, DWORD) {
  ++gTimerRuns;
  KillTimer(nullptr, id);
}

TEST(Application, PumpMessageRunsDueTimersAndIsCounted) {
  resetAppRecords();
  gTimerRuns = 0;
  ASSERT_NE(SetTimer(nullptr, 0, 0, countTimer), 0u);
  RhinoApp().PumpMessage();
  RhinoApp().PumpMessage();
  EXPECT_EQ(gTimerRuns, 1);
  EXPECT_EQ(pumpCount(), 2);
}

TEST(Application, MainWindowDefaultRendererAndMessageBoxes) {
  // A made-up handle value, which is only stored and compared here.
  const HWND window = reinterpret_cast<HWND>(0x1234);
  setMainWnd(window);
  EXPECT_EQ(RhinoApp().MainWnd(), window);
  EXPECT_EQ(RhinoApp().GetMainWnd(), window);
  // Resetting the main window keeps it from leaking into other tests.
  setMainWnd(nullptr);
  EXPECT_EQ(RhinoApp().GetDefaultRenderApp(), RhinoDefaultRendererId());
  EXPECT_TRUE(ON_UuidIsNotNil(RhinoDefaultRendererId()));

  win32_standin::clearShownBoxes();
  std::vector<std::string> lines;
  win32_standin::setMessageSink([&](std::string_view line) { lines.emplace_back(line); });
  // The queued answer is used up by the first box; the second box, with nothing queued, returns
  // its default button.
  win32_standin::queueButtonAnswer(IDCANCEL);
  EXPECT_EQ(RhinoMessageBox(L"Export finished", L"Zarvo Tidelink", MB_OKCANCEL | MB_ICONINFORMATION), IDCANCEL);
  EXPECT_EQ(RhinoMessageBox(L"Second", L"Zarvo Tidelink", MB_OK), IDOK) << "nothing queued: the default button";
  win32_standin::setMessageSink(nullptr);
  const auto boxes = win32_standin::shownBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, L"Export finished");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 returns 0 only when the line starts with the prefix, here the caption
  // followed by the text.
  EXPECT_EQ(lines[0].rfind("[message] Zarvo Tidelink: Export finished", 0), 0u) << lines[0];
}

}  // namespace
