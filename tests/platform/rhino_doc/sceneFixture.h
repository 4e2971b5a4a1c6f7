// A small document used across the document-model tests: layers with a sub-layer, materials of
// each kind, a mapping, a group, blocks (one nested in another) with references, lights and views.
#pragma once

#include <memory>
#include <string>

#include "rhino/sdk.h"

struct SmallScene {
  std::unique_ptr<CRhinoDoc> doc;
  int walls = -1, doors = -1, hidden = -1;
  int brick = -1, steel = -1, glass = -1;
  int planar = -1;
  int set1 = -1;
  int chair = -1, table = -1, unused = -1;
  ON_UUID wall, pane, door, rail, dot, chair1, chair2, table1, hiddenBox, lockedBox, refBox, key;
};

SmallScene makeSmallScene();

// Names of the objects an iterator gives, in order.
std::string namesOf(CRhinoObjectIterator& it);
std::string utf8(const ON_wString& s);
