// Groups: a table entry whose members are the objects listing its index in their attributes.
#pragma once

#include "rhino/on_model_component.h"

class ON_Group : public ON_ModelComponent {
 public:
  ON_Group() = default;
};
