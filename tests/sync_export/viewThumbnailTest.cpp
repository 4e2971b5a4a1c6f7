// The view thumbnail: a 256 x 256 PNG of the view as drawn, and nothing written when the view
// cannot be drawn.

#include "common/zarvoViewThumbnail.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rhino/rhino_document_builder.h"
#include "rhino/sdk.h"

namespace {

namespace fs = std::filesystem;
using namespace rhino_standin;

// A decoded image as packed 8-bit RGB, 3 bytes per pixel and rows with no padding. For example,
// at(128, 128) in a 256-wide image reads from byte (128 * 256 + 128) * 3 = 98688.
struct Png {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgb;
  std::array<unsigned char, 3> at(unsigned x, unsigned y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Reads through libpng's simplified API and returns false if the file cannot be opened as a PNG or
// decoding fails.
bool readPng(const fs::path& path, Png& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // This must be set after begin_read, which fills in the file's own format. It asks libpng to
  // convert to RGB, and PNG_IMAGE_SIZE below depends on it.
  image.format = PNG_FORMAT_RGB;
  out.width = image.width;
  out.height = image.height;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 tells libpng the rows are tightly packed, which matches how Png::at indexes.
  return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

class ViewThumbnail : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs from sharing or deleting each other's folder.
    folder = fs::temp_directory_path() / ("zarvo-thumbnail-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // No injected display failure, so drawing works unless a test turns one on.
    setDisplayFailures({});
  }
  void TearDown() override {
    setDisplayFailures({});
    fs::remove_all(folder);
  }

  // A red box filling the middle of a wide view.
  CRhinoView& viewOfARedBox(DocumentBuilder& builder) {
    MaterialSpec red;
    red.name = L"Red";
    red.diffuse = ON_4fColor(1.0f, 0.0f, 0.0f, 1.0f);
    ObjectSpec box;
    box.name = L"Box";
    box.geometry = BoxGeometry{ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1)};
    box.material = builder.addMaterial(red);
    box.materialSource = ON::material_from_object;
    builder.addObject(box);
    ViewSpec view;
    view.name = L"Perspective";
    // The camera stands 8 units out on -Y, looks at the origin with Z up, and uses a 640 x 480
    // viewport.
    view.viewport = makeViewport(true, ON_3dPoint(0, -8, 0), ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1), 50, 640, 480);
    view.width = 640;
    view.height = 480;
    return builder.setActiveView(view);
  }

  fs::path folder;
};

TEST_F(ViewThumbnail, WritesA256SquarePngThatShowsTheView) {
  DocumentBuilder builder;
  CRhinoView& view = viewOfARedBox(builder);
  const fs::path file = folder / "icon.png";
  // A copy taken before the capture, to show afterwards that the user's camera did not move.
  const ON_Viewport before = view.ActiveViewport().VP();

  ASSERT_TRUE(captureViewThumbnail(view, file.wstring().c_str()));
  Png png;
  ASSERT_TRUE(readPng(file, png));
  EXPECT_EQ(png.width, 256u);
  EXPECT_EQ(png.height, 256u);
  // The box sits in the middle, drawn in its red; the corner is background, not red.
  const auto middle = png.at(128, 128);
  // Red must clearly dominate: above 100, with green and blue under half of it.
  EXPECT_GT(middle[0], 100);
  EXPECT_LT(middle[1], middle[0] / 2);
  EXPECT_LT(middle[2], middle[0] / 2);
  EXPECT_NE(png.at(2, 2), middle);
  // The user's view is untouched: the thumbnail drew on a copy.
  EXPECT_EQ(view.ActiveViewport().VP().CameraLocation(), before.CameraLocation());
  // No display pipeline is left attached to the user's viewport.
  EXPECT_EQ(view.ActiveViewport().Pipeline(), nullptr);
}

TEST_F(ViewThumbnail, AViewThatCannotBeDrawnWritesNothing) {
  struct Case {
    const char* name;
    DisplayFailures failures;
  };
  // Each case injects exactly one display failure. In every case the capture must return false and
  // create no file.
  Case cases[4] = {{"no Rendered mode", {}}, {"no pipeline", {}}, {"no bitmap", {}}, {"drawing fails", {}}};
  cases[0].failures.noRenderedAttributes = true;
  cases[1].failures.noPipeline = true;
  cases[2].failures.dibFails = true;
  cases[3].failures.drawFails = true;
  DocumentBuilder builder;
  CRhinoView& view = viewOfARedBox(builder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setDisplayFailures(c.failures);
    // Each case writes to its own file name, so a file left by one case cannot hide a result in
    // another.
    const fs::path file = folder / (std::string(c.name) + ".png");
    EXPECT_FALSE(captureViewThumbnail(view, file.wstring().c_str()));
    EXPECT_FALSE(fs::exists(file));
  }
}

// The result reports whether the view was drawn, not whether the file was written. Here the target
// folder does not exist, so the write fails while the capture still returns true.
TEST_F(ViewThumbnail, AFailedWriteStillReportsTheViewAsDrawn) {
  DocumentBuilder builder;
  CRhinoView& view = viewOfARedBox(builder);
  const fs::path file = folder / "missing-folder" / "icon.png";
  EXPECT_TRUE(captureViewThumbnail(view, file.wstring().c_str()));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
