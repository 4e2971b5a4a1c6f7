// What an archive export takes: the options record the export dialog fills and the export reads,
// the export mode with its log formatter, and the texts of the export command and its dialog.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <set>
#include <string>

#include "common/zarvoEnumFormatter.h"

class CRhinoObject;

enum class ExportMode : std::int32_t {
  ByDoc = 0,
  ByLayerSelection = 1,
  ByObjectSelection = 2,
};

template <>
struct fmt::formatter<ExportMode> : zformat::EnumFormatterBase {
  template <typename FormatContext>
  auto format(ExportMode mode, FormatContext& ctx) const -> decltype(ctx.out()) {
    const char* name = "";
    switch (mode) {
      case ExportMode::ByDoc: name = "ByDoc"; break;
      case ExportMode::ByLayerSelection: name = "ByLayerSelection"; break;
      case ExportMode::ByObjectSelection: name = "ByObjectSelection"; break;
    }
    return formatNamed(static_cast<std::int32_t>(mode), name, ctx);
  }
};

struct ZarvoRhinoExportSettings {
  // Starts as "Export All", the mode the dialog opens with checked, so a record always holds a
  // mode the collection knows.
  ExportMode mode = ExportMode::ByDoc;
  bool optionFlag = true;
  // 0: layer structure off; else the depth of the layer tree kept (1 to 3).
  int layerDepth = 0;
  // True when a layer node's items are merged into one product.
  bool mergeIntoLayer = false;
  // The document owns the objects; the set only points at them, ordered by address.
  std::set<CRhinoObject*> objects;
  std::set<int> layers;
  std::wstring outputPath;
};

// The localised texts, chosen once by the system's default language when the library loads.
namespace exporttext {

struct Texts {
  const wchar_t* exportText;
  const wchar_t* exportAll;
  const wchar_t* exportByObjectSelection;
  const wchar_t* exportByLayerSelection;
  const wchar_t* exportOptions;
  const wchar_t* exportSettings;
  const wchar_t* groupOptions;
  const wchar_t* keepLayerStructure;
  const char* layersFormat;  // fmt format, with 1, 2 or 3
  const wchar_t* mergeToParentTip;
  const wchar_t* keepParentTip;
  const wchar_t* keepParentOuterChildTip;
  const wchar_t* layerManagerNotVisible;
  const wchar_t* noObjectSelected;
  const wchar_t* exportFailedNoVisible;
  const wchar_t* exportSucceed;
  const wchar_t* exportFailedSeeLog;
};

const Texts& forLanguage(unsigned language);
// The texts of this system, as chosen when the library was loaded.
const Texts& texts();
// The warning above 10000 objects, in the language of the system at the moment it is shown.
const wchar_t* tooManyObjectsWarning();

}  // namespace exporttext
