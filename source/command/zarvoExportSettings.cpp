/*
 * Holds the English and Chinese texts for the export dialog and its messages, and chooses between
 * them by the system's default language. The table is chosen once, when the program starts, and
 * texts() returns that choice. tooManyObjectsWarning asks for the language again on each call.
 */
#include "command/zarvoExportSettings.h"

#include "win32/win32.h"

namespace {

constexpr LANGID kChineseSimplified = 2052;

// Aggregate initialisation fills the fields in declaration order, so these entries must keep the
// order of exporttext::Texts. The layer format is a narrow string because fmt formats it and the
// dialog converts the result from UTF-8.
const exporttext::Texts kEnglish{
    L"Export",
    L"Export All",
    L"Export by object selection",
    L"Export by layer selection",
    L"Export Options",
    L"Export Settings",
    L"Group Options",
    L"Keep layer Structure",
    "{} layers",
    L"Merge layer objects to parent.",
    L"Keep parent layer and objects.",
    L"Keep parent, outer child layer, and objects.",
    L"Layer manager window not visible or no layer has been selected!\r\n"
    L"Please open layer manager window and select layers before export.",
    L"No objects has been selected. Please select objects and retry.",
    L"Export failed\uFF1Aensure at least one object is visible then retry.",
    L"Export succeed!",
    L"Export failed. See rhino.log for details.",
};

// Has to list the same fields in the same order as the English table. The dialog relies on the
// layer format keeping a single {} placeholder.
const exporttext::Texts kChinese{
    L"\u5BFC\u51FA",
    L"\u5BFC\u51FA\u5168\u90E8",
    L"\u5BFC\u51FA\u6240\u9009\u7269\u4F53",
    L"\u5BFC\u51FA\u6240\u9009\u56FE\u5C42",
    L"\u5BFC\u51FA\u9009\u9879",
    L"\u5BFC\u51FA\u8BBE\u7F6E",
    L"\u5206\u7EC4\u9009\u9879",
    L"\u4FDD\u7559\u56FE\u5C42\u7ED3\u6784",
    "{}\u5C42",
    L"\u56FE\u5C42\u5185\u7269\u4EF6\u5408\u5E76\u81F3\u7236\u56FE\u5C42\u3002",
    L"\u4FDD\u7559\u7236\u56FE\u5C42\u548C\u5176\u5185\u72EC\u7ACB\u7269\u4EF6\u3002",
    L"\u4FDD\u7559\u7236\u56FE\u5C42\u548C\u6700\u5916\u5B50\u56FE\u5C42\u548C\u5176\u5185\u72EC\u7ACB\u7269\u4EF6\u3002",
    L"\u5F53\u524D\u56FE\u5C42\u7BA1\u7406\u5668\u4E0D\u53EF\u89C1\u6216\u672A\u9009\u62E9\u56FE\u5C42\uFF01\r\n"
    L"\u8BF7\u5728\u5BFC\u51FA\u524D\uFF0C\u6253\u5F00\u56FE\u5C42\u7BA1\u7406\u5668\u5E76\u9009\u62E9\u56FE\u5C42!",
    L"\u5F53\u524D\u6CA1\u6709\u7269\u4F53\u88AB\u9009\u4E2D\u3002\u8BF7\u5728\u9009\u62E9\u7269\u4F53\u540E\u91CD\u8BD5\uFF01",
    L"\u5BFC\u51FA\u5931\u8D25\uFF1A\u8BF7\u786E\u4FDD\u81F3\u5C11\u6709\u4E00\u4E2A\u5BF9\u8C61\u53EF\u89C1\u540E\u91CD\u8BD5\u3002",
    L"\u5BFC\u51FA\u6210\u529F\uFF01",
    L"\u5BFC\u51FA\u5931\u8D25\uFF0C\u8BE6\u60C5\u8BF7\u67E5\u770B rhino.log\u3002",
};

// Defined after both tables in the same file, so they are already built when this static reference
// is bound.
const exporttext::Texts& gTexts = exporttext::forLanguage(GetSystemDefaultLangID());

}  // namespace

namespace exporttext {

// Any language other than Chinese Simplified falls back to English.
const Texts& forLanguage(unsigned language) { return language == kChineseSimplified ? kChinese : kEnglish; }

const Texts& texts() { return gTexts; }

const wchar_t* tooManyObjectsWarning() {
  // Both messages hard-code the number 10000, which must stay in step with
  // exportselection::kLargeExportObjects.
  if (GetSystemDefaultLangID() == kChineseSimplified)
    return L"\u5BFC\u51FA\u7269\u4EF6\u6570\u91CF\u5927\u4E8E10000\uFF0C\u5EFA\u8BAE\u51CF\u5C11\u7269\u4EF6\u6570\u91CF\u540E\u518D\u5BFC\u51FA\u3002";
  return L"The number of exported objects exceeds 10000, it is recommended to reduce the number of objects before "
         L"exporting.";
}

}  // namespace exporttext
