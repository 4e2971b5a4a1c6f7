// The log formatters and name tables: values and their texts.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/zarvoOnWStringFormatter.h"
#include "rhino/rhino_document_builder.h"
#include "sync/zarvoRhFormatters.h"
#include "sync/zarvoRhLightTypeFormatter.h"
// The sender's own header beside the formatter: both name the one light type.
#include "sync/zarvoRhLights.h"

namespace {

// Each case pairs a formatted text with its expected text. Named values print their names, and
// values cast from a bare number print that number in decimal. The d presentation prints the
// number even for a named value: any_object gives -1 and layer_modified gives 3. The s
// presentation is accepted and prints the same name as the default.
TEST(Formatters, EnumerationsPrintTheirNamesOrTheirNumbers) {
  using W = CRhinoEventWatcher;
  struct Case {
    std::string text, expected;
  };
  // The light type cases show that 3 prints as Rectangle whether it is cast or written by name,
  // while -1 and 4 have no name and fall back to their numbers.
  const std::vector<Case> cases = {
      {fmt::format("{}", ON::instance_reference), "instance_reference"},
      {fmt::format("{}", static_cast<ON::object_type>(0x3)), "3"},
      {fmt::format("{}", ON::any_object), "any_object"},
      {fmt::format("{:d}", ON::any_object), "-1"},
      {fmt::format("{}", ON::meshcomponent_reference), "meshcomponent_reference"},
      {fmt::format("{}", static_cast<W::layer_event>(6)), "6"},
      {fmt::format("{:d}", W::layer_modified), "3"},
      {fmt::format("{:s}", W::layer_current), "layer_current"},
      {fmt::format("{}", W::group_sorted), "group_sorted"},
      {fmt::format("{}", W::idef_undeleted), "idef_undeleted"},
      {fmt::format("{}", W::material_modified), "material_modified"},
      {fmt::format("{}", W::texture_mapping_current), "texture_mapping_current"},
      {fmt::format("{}", static_cast<ON::object_material_source>(2)), "2"},
      {fmt::format("{}", ON::material_from_parent), "material_from_parent"},
      {fmt::format("{}", ON::any_mesh), "any_mesh"},
      {fmt::format("{}", ON::idef_object), "idef_object"},
      {fmt::format("{}", CRhinoCommand::cancel_modeless_dialog), "cancel_modeless_dialog"},
      {fmt::format("{}", CRhinoCommand::exit_rhino), std::to_string(0x0FFFFFFF)},
      {fmt::format("{}", ZarvoRhLightType::Point), "Point"},
      {fmt::format("{}", ZarvoRhLightType::Spot), "Spot"},
      {fmt::format("{}", ZarvoRhLightType::Linear), "Linear"},
      {fmt::format("{}", static_cast<ZarvoRhLightType>(3)), "Rectangle"},
      {fmt::format("{:d}", ZarvoRhLightType::Rectangle), "3"},
      {fmt::format("{}", static_cast<ZarvoRhLightType>(-1)), "-1"},
      {fmt::format("{}", static_cast<ZarvoRhLightType>(4)), "4"},
  };
  // EXPECT_EQ rather than ASSERT_EQ lets the loop report every mismatching case, not only the
  // first.
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(Formatters, AnyOtherFormatOptionsAreAFormatError) {
  // fmt::runtime skips fmt's compile-time check of the format string, so a bad specification
  // reaches the formatter's parser and throws fmt::format_error at run time instead of failing to
  // compile.
  const auto format = [](std::string_view formatString, auto value) { return fmt::format(fmt::runtime(formatString), value); };
  // The x presentation, a doubled s and a width are each rejected for these enumerations, unlike
  // the wide strings further down, which accept a width.
  for (std::string_view formatString : {"{:x}", "{:ss}", "{:>8}"}) {
    EXPECT_THROW(format(formatString, CRhinoEventWatcher::layer_modified), fmt::format_error) << formatString;
    EXPECT_THROW(format(formatString, ON::brep_object), fmt::format_error) << formatString;
    EXPECT_THROW(format(formatString, ON::render_mesh), fmt::format_error) << formatString;
  }
  // The message text must match exactly as well as the exception type; FAIL runs only if
  // formatting did not throw.
  try {
    format("{:x}", ON::hidden_object);
    FAIL();
  } catch (const fmt::format_error& e) {
    EXPECT_STREQ(e.what(), "invalid format");
  }
}

TEST(Formatters, ValuesPrintAsTheLogReadsThem) {
  // Arrays print as a parenthesised list, and an empty one as (). The format specification applies
  // to each element, so {:03} pads 1 and 2 to 001 and 002. Points and vectors follow the same
  // form, and .2f turns 0.125 into 0.12.
  EXPECT_EQ(fmt::format("{}", ON_SimpleArray<int>()), "()");
  EXPECT_EQ(fmt::format("{}", ON_SimpleArray<int>{1, 20, -3}), "(1, 20, -3)");
  EXPECT_EQ(fmt::format("{:03}", ON_SimpleArray<int>{1, 2}), "(001, 002)");
  EXPECT_EQ(fmt::format("{}", ON_3dPoint(1, 2.5, -3)), "(1, 2.5, -3)");
  EXPECT_EQ(fmt::format("{:.2f}", ON_3dVector(0, 1, 0.125)), "(0.00, 1.00, 0.12)");
  // The UUID text is compared exactly, letter case included: the third group comes out as 11d3
  // although the input has 11D3.
  EXPECT_EQ(fmt::format("{}", ON_UuidFromString(L"85A08515-F383-11D3-BFE7-0010830122F0")),
            "85A08515-F383-11d3-BFE7-0010830122F0");
}

TEST(Formatters, ObjectsAndAttributesNameTheirAddressIdAndState) {
  rhino_standin::DocumentBuilder builder;
  rhino_standin::ObjectSpec spec;
  spec.name = L"Box";
  spec.visible = false;
  const CRhinoObject& box = builder.addObject(spec);
  // The expected text is built with the same uuidText helper and fmt::ptr, so the test pins the
  // layout and field order rather than how the id is spelled.
  const std::string id = zformat::uuidText(box.Id());
  EXPECT_EQ(fmt::format("{}", box),
            fmt::format("Ptr:{},Id:{},Meshable:true,Type:{}", fmt::ptr(&box), id, box.ObjectType()));

  // a is a copy of the attributes, so its Ptr field shows the copy's address, not one inside box.
  // Groups added as 4 then 2 print as (4, 2) in that order, with TopGroup:2.
  ON_3dmObjectAttributes a = box.Attributes();
  a.AddToGroup(4);
  a.AddToGroup(2);
  a.m_material_index = 7;
  a.SetMaterialSource(ON::material_from_object);
  EXPECT_EQ(fmt::format("{}", a),
            fmt::format("Id:{},Ptr:{},Visibile:false,MaterialSource:material_from_object,Mode:normal_object,"
                        "LayerIndex:0,MaterialIndex:7,TopGroup:2,Group:(4, 2)",
                        id, fmt::ptr(&a)));
}

// Eight threads format an object type at the same time, and each must get the full name;
// afterwards a direct call to initObjectTypeNames must return 34.
TEST(Formatters, TheObjectTypeTableIsFilledOnceFromManyThreads) {
  std::vector<std::thread> threads;
  // texts is sized before any thread starts, so each thread writes only its own element and the
  // vector never reallocates under them.
  std::vector<std::string> texts(8);
  for (std::size_t i = 0; i < texts.size(); ++i)
    threads.emplace_back([&texts, i] { texts[i] = fmt::format("{}", ON::extrusion_object); });
  // All threads are joined before texts is read, which also makes their writes visible to this
  // thread.
  for (auto& t : threads) t.join();
  for (const auto& text : texts) EXPECT_EQ(text, "extrusion_object");
  EXPECT_EQ(zformat::initObjectTypeNames(), 34u);
}

// Wide host texts go out as UTF-8 under the standard string format options; width and precision count
// characters, not bytes.
TEST(Formatters, WideHostTextsTakeTheStringFormatOptions) {
  const ON_wString wall(L"Wall");
  const ON_wString chinese(L"\u6A21\u578B\u5899");  // three characters, nine bytes in UTF-8
  struct Case {
    std::string text, expected;
  };
  // Precision keeps that many characters, so .2 keeps two of the three Chinese characters. An
  // empty host string formats to nothing between the brackets.
  const std::vector<Case> cases = {
      {fmt::format("{}", wall), "Wall"},
      {fmt::format("{}", chinese), "\xE6\xA8\xA1\xE5\x9E\x8B\xE5\xA2\x99"},
      {fmt::format("[{:>8}]", wall), "[    Wall]"},
      {fmt::format("[{:*<7}]", wall), "[Wall***]"},
      {fmt::format("[{:^8}]", wall), "[  Wall  ]"},
      {fmt::format("[{:.2}]", wall), "[Wa]"},
      {fmt::format("[{:.2}]", chinese), "[\xE6\xA8\xA1\xE5\x9E\x8B]"},
      {fmt::format("[{:-<6.1}]", chinese), "[\xE6\xA8\xA1----]"},
      {fmt::format("[{}]", ON_wString()), "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
