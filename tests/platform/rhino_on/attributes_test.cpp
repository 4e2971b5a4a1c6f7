/*
 * Tests user data attached to object attributes, the buffer archives used to compare that data,
 * group membership, per-renderer mapping channels, layer visibility and material textures.
 * userDataDiffers serializes one kind from each side into its own byte buffer and compares the
 * bytes, so equal means "writes the same bytes", not "same object". Several tests check that
 * copying attributes or materials yields independent data that can be changed on one side alone.
 */
#include <gtest/gtest.h>

#include <memory>

#include "rhino/on_archive.h"
#include "rhino/on_layer.h"
#include "rhino/on_material.h"
#include "rhino/on_mesh_modifier_user_data.h"
#include "rhino/on_object_attributes.h"

namespace {

// The attribute comparison of the plug-in: look up one kind in both sets, write each into its
// own buffer and compare the bytes.
template <class Kind>
bool userDataDiffers(const ON_3dmObjectAttributes& a, const ON_3dmObjectAttributes& b) {
  // Cast gives null when the data is missing or of another kind, so a side without this kind
  // yields null.
  const Kind* x = Kind::Cast(a.GetUserData(Kind::Uuid()));
  const Kind* y = Kind::Cast(b.GetUserData(Kind::Uuid()));
  // The same pointer, including both being null, counts as equal without writing anything.
  if (x == y) return false;
  ON_Buffer bx, by;
  ON_BinaryArchiveBuffer ax(ON::write, &bx), ay(ON::write, &by);
  // A side that lacks the kind leaves its buffer empty, so one-sided data differs as soon as it
  // writes at least one byte.
  if (x) {
    EXPECT_TRUE(ax.WriteObject(x));
  }
  if (y) {
    EXPECT_TRUE(ay.WriteObject(y));
  }
  // Compare returns 0 only when both the bytes and the lengths match.
  return ON_Buffer::Compare(bx, by) != 0;
}

TEST(OnUserData, CopiedAttributesCarryEqualUserData) {
  ON_3dmObjectAttributes attrs;
  auto softening = std::make_unique<ON_EdgeSofteningUserData>();
  softening->SetOn(true);
  softening->SetSoftening(0.25);
  // release hands ownership of the user data to attrs.
  ASSERT_TRUE(attrs.AttachUserData(softening.release()));
  const ON_3dmObjectAttributes old = attrs;
  // The copy holds its own user-data object, whose Owner is the copy rather than the source.
  ASSERT_NE(old.GetUserData(ON_EdgeSofteningUserData::Uuid()), attrs.GetUserData(ON_EdgeSofteningUserData::Uuid()));
  EXPECT_EQ(old.GetUserData(ON_EdgeSofteningUserData::Uuid())->Owner(), &old);
  EXPECT_FALSE(userDataDiffers<ON_EdgeSofteningUserData>(old, attrs));

  // Changing the softening on only one side, from 0.25 to 0.5, makes the written bytes differ.
  ON_EdgeSofteningUserData::Cast(attrs.GetUserData(ON_EdgeSofteningUserData::Uuid()))->SetSoftening(0.5);
  EXPECT_TRUE(userDataDiffers<ON_EdgeSofteningUserData>(old, attrs));
}

TEST(OnUserData, EachKindWritesWhatItHolds) {
  ON_3dmObjectAttributes plain;
  ON_3dmObjectAttributes with;
  ASSERT_TRUE(with.AttachUserData(std::make_unique<ON_DisplacementUserData>()));
  ASSERT_TRUE(with.AttachUserData(std::make_unique<ON_CurvePipingUserData>()));
  ASSERT_TRUE(with.AttachUserData(std::make_unique<ON_ShutLiningUserData>()));
  ASSERT_TRUE(with.AttachUserData(std::make_unique<ON_ThickeningUserData>()));
  EXPECT_TRUE(userDataDiffers<ON_DisplacementUserData>(plain, with));
  EXPECT_TRUE(userDataDiffers<ON_CurvePipingUserData>(plain, with));
  EXPECT_TRUE(userDataDiffers<ON_ShutLiningUserData>(plain, with));
  EXPECT_TRUE(userDataDiffers<ON_ThickeningUserData>(plain, with));
  // Neither side has softening data, so both lookups are null and the comparison reports no
  // difference.
  EXPECT_FALSE(userDataDiffers<ON_EdgeSofteningUserData>(plain, with));

  ON_3dmObjectAttributes changed = with;
  ON_ShutLiningUserData::Curve curve;
  curve.radius = 2.0;
  // Adding one curve of radius 2 changes only the shut-lining bytes; thickening still compares
  // equal.
  ON_ShutLiningUserData::Cast(changed.GetUserData(ON_ShutLiningUserData::Uuid()))->AddCurve(curve);
  EXPECT_TRUE(userDataDiffers<ON_ShutLiningUserData>(with, changed));
  EXPECT_FALSE(userDataDiffers<ON_ThickeningUserData>(with, changed));
}

TEST(OnUserData, AttachRefusesDuplicatesAndCastRefusesOtherKinds) {
  ON_3dmObjectAttributes attrs;
  ASSERT_TRUE(attrs.AttachUserData(std::make_unique<ON_ThickeningUserData>()));
  // A second attach of the same kind is refused, and so is a null pointer.
  EXPECT_FALSE(attrs.AttachUserData(std::make_unique<ON_ThickeningUserData>()));
  EXPECT_FALSE(attrs.AttachUserData(nullptr));
  EXPECT_EQ(ON_DisplacementUserData::Cast(attrs.GetUserData(ON_ThickeningUserData::Uuid())), nullptr);
  ON_UserData* ud = attrs.GetUserData(ON_ThickeningUserData::Uuid());
  // Detaching hands ownership back to the caller, who must delete the data. The unique_ptr does
  // that, and the data's owner is cleared.
  ASSERT_TRUE(attrs.DetachUserData(ud));
  std::unique_ptr<ON_UserData> owned(ud);
  EXPECT_EQ(attrs.UserDataCount(), 0);
  EXPECT_EQ(owned->Owner(), nullptr);
}

TEST(OnBuffer, ComparesBytesThenLength) {
  ON_Buffer a, b, c;
  ON_BinaryArchiveBuffer wa(ON::write, &a), wb(ON::write, &b), wc(ON::write, &c);
  ASSERT_TRUE(wa.WriteInt(1));
  ASSERT_TRUE(wb.WriteInt(2));
  ASSERT_TRUE(wc.WriteInt(1));
  // The first differing byte decides the order: 1 against 2 gives -1.
  EXPECT_EQ(ON_Buffer::Compare(a, b), -1);
  EXPECT_EQ(ON_Buffer::Compare(b, a), 1);
  EXPECT_EQ(ON_Buffer::Compare(a, c), 0);
  ASSERT_TRUE(wc.WriteChar(0));
  // After c gains an extra byte, a is a prefix of c, and the shorter buffer compares as less.
  EXPECT_EQ(ON_Buffer::Compare(a, c), -1);
  ON_Buffer r;
  ON_BinaryArchiveBuffer readOnly(ON::read, &r);
  // An archive opened for reading refuses writes and leaves its buffer empty.
  EXPECT_FALSE(readOnly.WriteInt(5));
  EXPECT_EQ(r.Size(), 0u);
}

TEST(OnBuffer, ArchiveReadsBackWhatItWrote) {
  ON_Buffer buffer;
  ON_BinaryArchiveBuffer out(ON::write, &buffer);
  const ON_UUID id = ON_CreateId();
  ASSERT_TRUE(out.WriteInt(-7) && out.WriteDouble(2.5) && out.WriteUuid(id) && out.WriteString(L"Ziegel ä"));
  // The buffer is rewound first; otherwise reading would start at the end. Values must be read in
  // the same order as they were written.
  buffer.SeekFromStart(0);
  ON_BinaryArchiveBuffer in(ON::read, &buffer);
  int i = 0;
  double d = 0;
  ON_UUID back;
  ON_wString s;
  ASSERT_TRUE(in.ReadInt(&i) && in.ReadDouble(&d) && in.ReadUuid(back) && in.ReadString(s));
  EXPECT_EQ(i, -7);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(back, id);
  EXPECT_EQ(s, ON_wString(L"Ziegel ä"));
  // Once every written value has been read, a further read fails.
  EXPECT_FALSE(in.ReadInt(&i));
}

TEST(OnObjectAttributes, GroupsInJoinOrderWithTheLastOnTop) {
  ON_3dmObjectAttributes attrs;
  EXPECT_EQ(attrs.TopGroup(), -1);
  attrs.AddToGroup(4);
  attrs.AddToGroup(1);
  // Joining 4 again is ignored, so the list stays in first-join order [4, 1], and the last group
  // joined is on top.
  attrs.AddToGroup(4);
  ON_SimpleArray<int> groups;
  EXPECT_EQ(attrs.GetGroupList(groups), 2);
  EXPECT_EQ(groups[0], 4);
  EXPECT_EQ(groups[1], 1);
  EXPECT_EQ(attrs.TopGroup(), 1);
  attrs.RemoveFromTopGroup();
  EXPECT_EQ(attrs.TopGroup(), 4);
}

TEST(OnRenderingAttributes, MappingChannelsPerPlugIn) {
  const ON_UUID renderer = ON_CreateId(), other = ON_CreateId(), planar = ON_CreateId(), box = ON_CreateId();
  ON_3dmObjectAttributes attrs;
  ASSERT_TRUE(attrs.m_rendering_attributes.AddMappingChannel(renderer, 1, planar));
  ASSERT_TRUE(attrs.m_rendering_attributes.AddMappingChannel(renderer, 3, box));
  // Channel 3 is already taken for this renderer and is refused. The same channel number under
  // another renderer is allowed.
  EXPECT_FALSE(attrs.m_rendering_attributes.AddMappingChannel(renderer, 3, planar));
  ASSERT_TRUE(attrs.m_rendering_attributes.AddMappingChannel(other, 1, box));
  const ON_MappingRef* ref = attrs.m_rendering_attributes.MappingRef(renderer);
  ASSERT_NE(ref, nullptr);
  ASSERT_EQ(ref->m_mapping_channels.Count(), 2);
  // Channels are kept in the order they were added, so index 1 holds channel 3 with the box
  // mapping.
  EXPECT_EQ(ref->m_mapping_channels[1].m_mapping_id, box);
  EXPECT_EQ(attrs.m_rendering_attributes.MappingChannel(renderer, 1)->m_mapping_id, planar);
  // Channel 2 was never added.
  EXPECT_EQ(attrs.m_rendering_attributes.MappingChannel(renderer, 2), nullptr);
  EXPECT_EQ(attrs.m_rendering_attributes.MappingRef(ON_nil_uuid), nullptr);

  ON_3dmObjectAttributes moved = attrs;
  EXPECT_TRUE(*moved.m_rendering_attributes.MappingRef(renderer) == *ref);
  // For a renderer that already has a ref, AddMappingRef returns the copy's existing ref for
  // editing; the original's ref stays unchanged.
  ON_MappingRef* edit = moved.m_rendering_attributes.AddMappingRef(renderer);
  edit->m_mapping_channels[0].m_object_xform = ON_Xform::TranslationTransformation(1, 0, 0);
  EXPECT_FALSE(*moved.m_rendering_attributes.MappingRef(renderer) == *ref);
}

TEST(OnLayer, ModelVisibilityNeedsTheLayerSwitchedOn) {
  ON_Layer layer;
  EXPECT_TRUE(layer.IsVisible());
  EXPECT_TRUE(layer.ModelIsVisible());
  layer.SetModelVisible(false);
  EXPECT_TRUE(layer.IsVisible());
  EXPECT_FALSE(layer.ModelIsVisible());
  layer.SetModelVisible(true);
  layer.SetVisible(false);
  // The model is visible only while both the model flag and the layer's own switch are on.
  EXPECT_FALSE(layer.ModelIsVisible());
}

TEST(OnMaterial, TexturesByTypeAndPhysicallyBasedCopies) {
  ON_Material material;
  // A null file name matches by type alone. The last argument is the index after which the search
  // starts: -1 scans from the start, 0 skips the texture at index 0.
  EXPECT_EQ(material.FindTexture(nullptr, ON_Texture::TYPE::bitmap_texture), -1);
  material.AddTexture(L"C:\\maps\\brick.png", ON_Texture::TYPE::bitmap_texture);
  material.AddTexture(L"bump.png", ON_Texture::TYPE::bump_texture);
  EXPECT_EQ(material.FindTexture(nullptr, ON_Texture::TYPE::bump_texture, -1), 1);
  // Looking up the file by diffuse_texture finds the texture added as bitmap_texture.
  EXPECT_EQ(material.FindTexture(L"C:\\maps\\brick.png", ON_Texture::TYPE::diffuse_texture), 0);
  EXPECT_EQ(material.FindTexture(nullptr, ON_Texture::TYPE::bitmap_texture, 0), -1);
  EXPECT_EQ(material.PhysicallyBased(), nullptr);

  ON_PhysicallyBasedMaterial pbr;
  pbr.SetMetallic(1.0);
  material.SetPhysicallyBased(pbr);
  ON_Material copy = material;
  // The copy owns its own physically based data, so changing its metallic value leaves the
  // original at 1.0.
  copy.PhysicallyBased()->SetMetallic(0.25);
  EXPECT_EQ(material.PhysicallyBased()->Metallic(), 1.0);
  EXPECT_EQ(copy.m_textures.Count(), 2);
}

}  // namespace
