// A texture slot of a plain material: the image file, what the texture drives (its type), the
// mapping channel it reads and the placement (m_uvw) applied to the mapped coordinates.
#pragma once

#include "rhino/on_file_reference.h"
#include "rhino/on_object.h"
#include "rhino/on_xform.h"

class ON_Texture : public ON_Object {
 public:
  enum class TYPE : unsigned int {
    no_texture_type = 0,
    bitmap_texture = 1,
    diffuse_texture = 1,
    bump_texture = 2,
    transparency_texture = 3,
    opacity_texture = 3,
    normal_map_texture = 4,
    emap_texture = 86,
    pbr_base_color_texture = 1,
    pbr_subsurface_texture = 10,
    pbr_subsurface_scattering_texture = 11,
    pbr_subsurface_scattering_radius_texture = 12,
    pbr_metallic_texture = 13,
    pbr_specular_texture = 14,
    pbr_specular_tint_texture = 15,
    pbr_roughness_texture = 16,
    pbr_anisotropic_texture = 17,
    pbr_anisotropic_rotation_texture = 18,
    pbr_sheen_texture = 19,
    pbr_sheen_tint_texture = 20,
    pbr_clearcoat_texture = 21,
    pbr_clearcoat_roughness_texture = 22,
    pbr_opacity_ior_texture = 23,
    pbr_opacity_roughness_texture = 24,
    pbr_emission_texture = 25,
    pbr_ambient_occlusion_texture = 26,
    pbr_displacement_texture = 28,
    pbr_clearcoat_bump_texture = 29,
    pbr_alpha_texture = 30,
  };
  enum class MODE : unsigned int { no_texture_mode = 0, modulate_texture = 1, decal_texture = 2, blend_texture = 3 };

  ON_Texture() = default;

  ON_UUID m_texture_id = ON_nil_uuid;
  // The mapping channel whose coordinates the texture reads (1 by default).
  int m_mapping_channel_id = 1;
  ON_FileReference m_image_file_reference;
  bool m_bOn = true;
  TYPE m_type = TYPE::bitmap_texture;
  MODE m_mode = MODE::modulate_texture;
  // The channel's amount, 0..1.
  double m_blend_constant_A = 1.0;
  // Placement of the texture in uvw space: repeat, rotation and offset.
  ON_Xform m_uvw;
};
