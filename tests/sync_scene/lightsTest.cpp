// Lights for the renderer: which lights are sent, their matrices and sizes, the entity form for
// renderers 2.7 and later and the XML document for older ones.

#include "sync/zarvoRhLights.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../sync_convert/logCapture.h"
#include "rhino/rhino_document_editor.h"
#include "sceneFixture.h"

namespace {

using rhino_standin::LightSpec;
using ::testing::ElementsAreArray;

constexpr float kMetres = 100.0f;  // centimetres per unit of a document in metres

// Builds a light with only its name, layer index, style and location set; callers add direction,
// length and width where the style uses them.
LightSpec light(const wchar_t* name, ON::light_style style, int layer, const ON_3dPoint& location) {
  LightSpec spec;
  spec.name = name;
  spec.layer = layer;
  spec.light.SetStyle(style);
  spec.light.SetLocation(location);
  return spec;
}

// Joins the sixteen floats with commas for failure messages; std::to_string prints each with six
// decimals.
std::string matrixText(const ZarvoRendererMatrix& m) {
  std::string text;
  for (float v : m) text += (text.empty() ? "" : ",") + std::to_string(v);
  return text;
}

// Translations come out in (y, x, z) order, multiplied by scale: the point at (1, 2, 3) gives 2,
// 1, 3, and the spot at (4, 5, 6) at scale 10 gives 50, 40, 60. Area lights sit at the centre of
// their rectangle. The panel's corner (0, 0, 2.5) plus half of its length (3, 0, 0) and width (0,
// 2, 0) is (1.5, 1, 2.5), which swapped and times 100 gives 100, 150, 250.
TEST(LightTransform, MatricesInTheRenderersAxes) {
  struct Case {
    const char* name;
    LightSpec spec;
    float scale;
    ZarvoRendererMatrix expected;
  };
  LightSpec point = light(L"Bulb", ON::world_point_light, 0, {1, 2, 3});
  LightSpec down = light(L"Down", ON::world_spot_light, 0, {4, 5, 6});
  down.light.SetDirection({0, 0, -2});  // not unit: only its direction counts
  LightSpec sideways = light(L"Side", ON::world_spot_light, 0, {0, 0, 0});
  sideways.light.SetDirection({1, 0, 0});
  LightSpec panel = light(L"Panel", ON::world_rectangular_light, 0, {0, 0, 2.5});
  panel.light.SetLength({3, 0, 0});
  panel.light.SetWidth({0, 2, 0});
  panel.light.SetDirection({0, 0, -1});
  // The tube's centre is (0, 1, 2) plus half of (0, 4, 0) and half of (0, 0, 1), that is (0, 3,
  // 2.5), which gives 3, 0, 2.5 after the swap.
  LightSpec tube = light(L"Tube", ON::world_linear_light, 0, {0, 1, 2});
  tube.light.SetLength({0, 4, 0});
  tube.light.SetWidth({0, 0, 1});
  const Case cases[] = {
      {"a point light at (1, 2, 3) in centimetres", point, 1.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 1, 3, 1}},
      {"a spot pointing straight down keeps an identity rotation", down, 10.0f,
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 50, 40, 60, 1}},
      // Local -Z turned onto world +X: local z becomes world -x and local x world z (columns in
      // the (y, x, z) order).
      {"a spot along x", sideways, 1.0f, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
      // Centred on the rectangle, facing away from the direction it shines in.
      {"a rectangle in metres", panel, kMetres, {1, 0, 0, 0, 0, 1, 0, 0, -0.0f, -0.0f, 1, 0, 100, 150, 250, 1}},
      // Centred on the tube's rectangle; X along the tube (world y), Y along the width (world z),
      // Z = X x Y (world x).
      {"a linear light", tube, 1.0f, {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 2.5f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // getLightType returns the renderer's type and whether the style is supported; every style
    // here must be supported before its matrix is checked.
    const auto [type, valid] = scenesync::getLightType(c.spec.light);
    ASSERT_TRUE(valid);
    // In every case here the rotation part keeps unit length whatever the scale; only the
    // translation grows with it.
    const ZarvoRendererMatrix m = scenesync::getLightTransform(c.spec.light, type, c.scale);
    // A tolerance of 1e-6 absorbs float rounding from the rotation, and EXPECT_NEAR treats -0.0f
    // and 0 as equal.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(m[i], c.expected[i], 1e-6) << i << ": " << matrixText(m);
  }
}

// lightSizeToInt multiplies length, scale and factor and truncates toward zero, so 2.99 gives 2
// and -2.99 gives -2. A product outside int clamps to the nearer limit with a warning, and a NaN
// length or scale yields 0 with a warning. 2147483647.9 truncates into range and passes silently,
// while 2147483648.0 is one past the limit and warns.
TEST(LightSize, WholeNumbersWithARangeCheck) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double length, scale, factor;
    int expected;
    bool warned;
  };
  const Case cases[] = {
      {2.0, 100.0, 10.0, 2000, false},         {2.0, 100.0, 1.0, 200, false},
      {2.99, 1.0, 1.0, 2, false},              {-2.99, 1.0, 1.0, -2, false},
      {2147483647.9, 1.0, 1.0, kMax, false},   {2147483648.0, 1.0, 1.0, kMax, true},
      {1e300, 100.0, 10.0, kMax, true},        {kInf, 1.0, 1.0, kMax, true},
      {-kInf, 1.0, 1.0, kMin, true},           {-3e9, 1.0, 1.0, kMin, true},
      {kNaN, 100.0, 10.0, 0, true},            {1.0, kNaN, 10.0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " x " << c.scale << " x " << c.factor);
    // A fresh LogCapture for each case keeps one case's warning from being counted for the next.
    LogCapture log;
    EXPECT_EQ(scenesync::lightSizeToInt(c.length, c.scale, c.factor), c.expected);
    // Only the presence of a warning-level line is checked, not its wording.
    EXPECT_EQ(log.text().find("[warning]") != std::string::npos, c.warned) << log.text();
  }
}

// A document in metres: two lamps on one layer, a skipped directional light, a rectangle, a
// nameless light on the default layer, a deleted lamp, a skipped ambient light and a tube.
class Lights : public scene_test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    rhino_standin::LayerSpec lamps;
    // The ampersand and angle brackets in this layer name exercise the escaping in the XML form.
    lamps.name = L"Lamps & <Spots>";
    const int lampsLayer = builder.addLayer(lamps);
    rhino_standin::LayerSpec ceiling;
    ceiling.name = L"Ceiling";
    const int ceilingLayer = builder.addLayer(ceiling);

    bulb = &builder.addLight(light(L"Bulb", ON::world_point_light, lampsLayer, {1, 2, 3}));
    LightSpec down = light(L"Down", ON::world_spot_light, lampsLayer, {0, 0, 3});
    down.light.SetDirection({0, 0, -1});
    spot = &builder.addLight(down);
    // The directional light, like the ambient light below, keeps no pointer because neither is
    // sent.
    builder.addLight(light(L"Sun", ON::world_directional_light, ceilingLayer, {0, 0, 0}));
    LightSpec rectangle = light(L"Panel", ON::world_rectangular_light, ceilingLayer, {0, 0, 2.5});
    rectangle.light.SetLength({3, 0, 0});
    rectangle.light.SetWidth({0, 2, 0});
    rectangle.light.SetDirection({0, 0, -1});
    panel = &builder.addLight(rectangle);
    // An empty name on layer 0 makes this light's name text just four id characters and places it
    // in the Default layer's group.
    nameless = &builder.addLight(light(L"", ON::world_point_light, 0, {0, 0, 1}));
    // Only the id is kept. The light is deleted once the document holds all the others, so sending
    // must skip deleted objects.
    const ON_UUID gone = builder.addLight(light(L"Gone", ON::world_point_light, lampsLayer, {9, 9, 9})).Id();
    builder.addLight(light(L"Fill", ON::ambient_light, 0, {0, 0, 0}));
    LightSpec linear = light(L"Tube", ON::world_linear_light, ceilingLayer, {0, 1, 2});
    linear.light.SetLength({1, 0, 0});
    tube = &builder.addLight(linear);
    // The ASSERT in SetUp stops the test if the deletion fails, since every expectation below
    // counts this light as absent.
    ASSERT_TRUE(rhino_standin::DocumentEditor(doc()).deleteObject(gone));
    // Drops the calls recorded while the document was built, so each test sees only the calls
    // sendLights makes.
    takeCalls();
  }

  std::string id(const CRhinoObject* object) const { return idText(object->Id()); }
  std::string layerId(const CRhinoObject* object) const { return idText(object->ObjectLayer().Id()); }
  // Builds the expected light_name: the UTF-8 name followed by the first four characters of the id
  // text.
  std::string name(const CRhinoObject* object) const {
    return common::wideToUtf8(object->Name().str()) + id(object).substr(0, 4);
  }

  // One text per renderer call: the function and what it names.
  static std::vector<std::string> describe(const std::vector<nlohmann::json>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
      const std::string fn = line.at("fn");
      const nlohmann::json args = line.value("args", nlohmann::json::object());
      // No call may carry a warn entry, so every test using describe also checks that sending
      // raised no warning.
      EXPECT_FALSE(line.contains("warn")) << line.dump();
      // rfind with position 0 is a prefix test, so every ZarvoSetEntity variant lands here, and
      // each must have kind 1.
      if (fn.rfind("ZarvoSetEntity", 0) == 0) {
        EXPECT_EQ(args.at("kind"), 1);
        // Array-valued calls carry values and the others value. Strings are shown bare and
        // everything else as JSON, so a matrix reads as [1,0,...].
        const nlohmann::json& value = args.contains("values") ? args.at("values") : args.at("value");
        out.push_back(args.at("id").get<std::string>().substr(0, 4) + " " + args.at("key").get<std::string>() + "=" +
                      (value.is_string() ? value.get<std::string>() : value.dump()));
      } else if (fn == "ZarvoSetPathElementName") {
        out.push_back("path " + args.at("id").get<std::string>() + " " + args.at("name").get<std::string>());
      } else if (fn == "ZarvoAddLight") {
        out.push_back("light " + args.at("id").get<std::string>());
      } else {
        out.push_back(fn);
      }
    }
    return out;
  }
  // Lists the expected calls for one light in the order they must arrive. The add comes first,
  // then id, path, type, name, a brightness of 40 and the layer as group_id. size_x and size_y
  // follow only when sizes is given, and transform comes last.
  std::vector<std::string> properties(const CRhinoObject* light, int type, const std::string& transform,
                                      const std::string& sizes = "") const {
    const std::string p = id(light).substr(0, 4) + " ";
    std::vector<std::string> out = {"light " + id(light),          p + "id=" + id(light),
                                    p + "path=Lights/" + id(light), p + "type=" + std::to_string(type),
                                    p + "light_name=" + name(light), p + "brightness=40",
                                    p + "group_id=" + layerId(light)};
    if (!sizes.empty()) {
      // sizes holds both numbers separated by one space, x first.
      out.push_back(p + "size_x=" + sizes.substr(0, sizes.find(' ')));
      out.push_back(p + "size_y=" + sizes.substr(sizes.find(' ') + 1));
    }
    out.push_back(p + "transform=" + transform);
    return out;
  }

  const CRhinoLight* bulb = nullptr;
  const CRhinoLight* spot = nullptr;
  const CRhinoLight* panel = nullptr;
  const CRhinoLight* nameless = nullptr;
  const CRhinoLight* tube = nullptr;
};

// A layer's path name is sent once, just before the first light on that layer, so the tube follows
// the panel without a second Ceiling entry. The directional, ambient and deleted lights send
// nothing. The panel's sizes are its width 2 and length 3 times 100 centimetres times 10, giving
// 2000 and 3000.
TEST_F(Lights, AsEntitiesForRenderersFrom27) {
  scenesync::sendLights(session, doc(), kMetres);
  std::vector<std::string> expected = {"ZarvoGetRenderVersion", "ZarvoClearLights", "ZarvoClearPathElementNames",
                                       "path 0 studio.3dm", "path " + layerId(bulb) + " Lamps & <Spots>"};
  const auto add = [&](const std::vector<std::string>& more) { expected.insert(expected.end(), more.begin(), more.end()); };
  add(properties(bulb, 0, "[1,0,0,0,0,1,0,0,0,0,1,0,200,100,300,1]"));
  add(properties(spot, 1, "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,300,1]"));
  add({"path " + layerId(panel) + " Ceiling"});
  // 2 units wide and 3 long in metres, in tenths of a centimetre. (The trace's numbers read back
  // without the sign of a zero; the XML test sees it.)
  add(properties(panel, 3, "[1,0,0,0,0,1,0,0,0,0,1,0,100,150,250,1]",
                 "2000 3000"));
  add({"path " + layerId(nameless) + " Default"});
  add(properties(nameless, 0, "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,100,1]"));
  add(properties(tube, 2, "[1,0,0,0,0,1,0,0,0,0,1,0,150,50,200,1]", "1000 1000"));
  add({"ZarvoSendLights"});
  EXPECT_THAT(describe(takeCalls()), ElementsAreArray(expected));
  // The nameless light's name text holds only the four id characters.
  EXPECT_EQ(name(nameless).size(), 4u);

  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "sync_light");
  // The sync_light event counts the five lights sent.
  EXPECT_EQ(events[0].numbers, (std::vector<std::pair<std::string, std::int64_t>>{{"value_number", 5}}));
  int count = -1;
  // Starting types with 7 shows that getLightStatistics appends rather than replaces; the two
  // point lights add type 0 only once.
  std::vector<int> types = {7};
  scenesync::getLightStatistics(count, types);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(types, (std::vector<int>{7, 0, 1, 2, 3}));  // appended, ascending

  // The renderer side recorded five lights and a single send for scene 1.
  const auto scene = zarvo::standin::scene(1);
  ASSERT_TRUE(scene.has_value());
  EXPECT_EQ(scene->lights.size(), 5u);
  EXPECT_EQ(scene->lightSends, 1);
}

TEST_F(Lights, AsOneXmlDocumentWhenTheRendererReportsAVersionBelow27) {
  // The renderer was 2.7 at the start and reports 2.6 now.
  zarvo::standin::configure(R"({"renderer": {"version": "2.6.9.9"}})");
  // The version is queried on every send, so lowering it after the start switches this call to the
  // XML form.
  scenesync::sendLights(session, doc(), kMetres);
  const auto lines = takeCalls();
  // Below 2.7 only the version query and one SendLightsDataXml call are made, with no per-light
  // calls.
  ASSERT_EQ(names(lines), (std::vector<std::string>{"ZarvoGetRenderVersion", "SendLightsDataXml"}));
  EXPECT_EQ(lines[1].at("h"), 1);
  EXPECT_EQ(lines[1].at("args").at("path"), "/models/studio.3dm");
  // Each light becomes one LightSource element whose children follow this fixed order, with any
  // sizes between Brightness and Transform.
  const auto source = [&](const CRhinoObject* light, int type, const std::string& transform,
                          const std::string& sizes = "") {
    return "<LightSource><UpdateMode>0</UpdateMode><LightId>" + id(light) + "</LightId><ParentGroupId>" +
           layerId(light) + "</ParentGroupId><LightName>" + name(light) + "</LightName><type>" + std::to_string(type) +
           "</type><Brightness>40</Brightness>" + sizes + "<Transform>" + transform + "</Transform></LightSource>";
  };
  // Layer groups name 0 as their parent, the GroupId of the root group that closes the document.
  const auto group = [&](const CRhinoObject* light, const std::string& name) {
    return "<LightGroup><GroupId>" + layerId(light) + "</GroupId><ParentGroupId>0</ParentGroupId><GroupName>" + name +
           "</GroupName></LightGroup>";
  };
  // Groups and lights follow the same order as the entity calls, with &, < and > escaped in the
  // layer name. The root group comes last, named after the file and with an empty ParentGroupId.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>" + group(bulb, "Lamps &amp; &lt;Spots&gt;") +
      source(bulb, 0, "1,0,0,0,0,1,0,0,0,0,1,0,200,100,300,1") +
      source(spot, 1, "1,0,0,0,0,1,0,0,0,0,1,0,0,0,300,1") + group(panel, "Ceiling") +
      // Whole centimetres here, no factor 10; the negated direction keeps its negative zeroes.
      source(panel, 3, "1,0,0,0,0,1,0,0,-0,-0,1,0,100,150,250,1", "<SizeX>200</SizeX><SizeY>300</SizeY>") +
      group(nameless, "Default") + source(nameless, 0, "1,0,0,0,0,1,0,0,0,0,1,0,0,0,100,1") +
      source(tube, 2, "1,0,0,0,0,1,0,0,0,0,1,0,150,50,200,1", "<SizeX>100</SizeX><SizeY>100</SizeY>") +
      "<LightGroup><GroupId>0</GroupId><ParentGroupId/><GroupName>studio.3dm</GroupName></LightGroup></Root>";
  EXPECT_EQ(lines[1].at("args").at("xml").get<std::string>(), expected);
  // The XML form reports the same sync_light count of five.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].numbers, (std::vector<std::pair<std::string, std::int64_t>>{{"value_number", 5}}));
  // The renderer holds the document as it was sent.
  EXPECT_EQ(zarvo::standin::scene(1)->lightsXml, expected);
}

// Even with no lights, the entity form clears, names the root path after the file name taken from
// the document's path, and sends.
TEST_F(Lights, ADocumentWithoutLightsStillClearsAndSends) {
  rhino_standin::DocumentBuilder empty;
  empty.setPathName(L"C:\\Models\\empty.3dm");
  scenesync::sendLights(session, empty.document(), kMetres);
  EXPECT_EQ(describe(takeCalls()), (std::vector<std::string>{"ZarvoGetRenderVersion", "ZarvoClearLights",
                                                             "ZarvoClearPathElementNames", "path 0 empty.3dm",
                                                             "ZarvoSendLights"}));
  // With a version below 2.7, the same empty document yields an XML document holding only the root
  // group.
  zarvo::standin::configure(R"({"renderer": {"version": "2.6.0.0"}})");
  scenesync::sendLights(session, empty.document(), kMetres);
  const auto lines = takeCalls();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].at("args").at("xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root><LightGroup><GroupId>0</GroupId><ParentGroupId/>"
            "<GroupName>empty.3dm</GroupName></LightGroup></Root>");
  // Each send adds its own event, and the second one reports zero lights.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].numbers, (std::vector<std::pair<std::string, std::int64_t>>{{"value_number", 0}}));
  int count = -1;
  // types starts empty and stays so, and count is set to 0 rather than left at -1.
  std::vector<int> types;
  scenesync::getLightStatistics(count, types);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(types.empty());
}

TEST_F(Lights, AFailurePartWayStillReportsWhatWasReached) {
  // The third ZarvoAddLight call is made to throw a standard exception.
  zarvo::standin::configure(R"({"faults": [{"fn": "ZarvoAddLight", "call": 3, "throw": "std", "what": "pipe closed"}]})");
  // The exception leaves sendLights, so ZarvoSendLights is never reached.
  EXPECT_THROW(scenesync::sendLights(session, doc(), kMetres), std::exception);
  const auto calls = names(takeCalls());
  // The throwing call is recorded too, which makes three adds.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZarvoAddLight"), 3);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZarvoSendLights"), 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "sync_light");
  // The event is still raised and counts the three lights reached, the throwing one included.
  EXPECT_EQ(events[0].numbers, (std::vector<std::pair<std::string, std::int64_t>>{{"value_number", 3}}));
}

}  // namespace
