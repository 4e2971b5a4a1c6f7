// The pieces of material conversion that Tide Link and the archive export share: colour text,
// the texture slots each RDK child-slot usage gives, the effect of a slot's channel amount on the
// material, and the decomposition of a texture placement into repeat, angle and offset.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "common/zarvoMaterialRecord.h"
#include "rhino/on_color.h"
#include "rhino/rdk_content.h"

class ON_Xform;

namespace material {

// The RDK child-slot usages the conversion scans, in this order (0x10 and 0x400000 are not).
inline constexpr std::array<unsigned int, 24> kScannedUsages = {
    0x1,     0x2,     0x4,      0x8,      0x20,     0x40,     0x80,     0x100,
    0x200,   0x400,   0x800,    0x1000,   0x2000,   0x4000,   0x8000,   0x10000,
    0x20000, 0x40000, 0x80000,  0x100000, 0x200000, 0x800000, 0x1000000, 0x2000000,
};
inline constexpr unsigned int kDiffuseUsage = 0x1;

// "#" and six upper-case hexadecimal digits. Each channel is scaled to 0..255 and rounded (halves
// away from zero); values outside that range are clamped and NaN counts as 0, so the text always
// has this shape whatever the colour holds.
std::wstring colorToHex(const ON_4fColor& color);

// A texture record of the usage's kind with the defaults, or null for a usage without one.
std::unique_ptr<ZarvoTextureRecord> newTextureRecordForUsage(unsigned int usage);

// What a slot of that usage does to the material: colour, type or a strength taken from the
// channel's amount (percent, except the emission strength).
void applyChannelAmount(unsigned int usage, const CRhRdkContent::TextureChannelInfo& channel,
                        ZarvoMaterialRecord& record);

struct UvPlacement {
  double uRepeat = 1.0;
  double vRepeat = 1.0;
  // Degrees.
  double angle = 0.0;
  double uOffset = 0.0;
  double vOffset = 0.0;
};

// Repeat, rotation and offset of a texture-space placement (rotation about the centre of the
// unit square at (0.5, -0.5)). A placement that squashes U to nothing has no direction to read an
// angle from: it gives angle 0 and the offset as stored.
UvPlacement decomposeUvTransform(const ON_Xform& xform);

}  // namespace material
