// A view as a model stores it (named views among them): its name, its id and its viewport.
#pragma once

#include "rhino/on_base.h"
#include "rhino/on_string.h"
#include "rhino/on_uuid.h"
#include "rhino/on_viewport.h"

class ON_3dmView {
 public:
  ON_3dmView() = default;

  ON_wString m_name;
  ON_UUID m_named_view_id = ON_nil_uuid;
  ON_Viewport m_vp;
  ON::view_type m_view_type = ON::model_view_type;
  ON_UUID m_display_mode_id = ON_nil_uuid;

  const ON_Viewport& Viewport() const { return m_vp; }
};
