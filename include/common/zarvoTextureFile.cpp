/*
 * Resolves a material's stored texture path in three steps, stopping at the first that finds a
 * file: the path itself, then the host's file search, then the bare file name in the texture
 * folders beside the document. The folder list is built from the document's path, with the
 * matching sub-folders first and the document's folder last. Every file-system query uses the
 * error-code overloads, so a failing query only ends the search there.
 */
#include "common/zarvoTextureFile.h"

#include <regex>
#include <system_error>

#include "common/zarvoPaths.h"
#include "rhino/sdk.h"

namespace fs = std::filesystem;

namespace texturefile {

// E.g. "C:\tex\wood.jpg" gives "wood.jpg"; a path with no separator is returned whole.
std::wstring storedFileName(const std::wstring& path) {
  const auto separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// E.g. with stem "House", "House_tex" and "House_" match, while "House" and "Housetex" do not,
// since the rest must begin with "_".
bool isTextureFolderName(const std::wstring& name, const std::wstring& stem) {
  if (name.size() < stem.size() || name.compare(0, stem.size(), stem) != 0) return false;
  static const std::wregex kRest(L"_.*", std::regex::ECMAScript);
  return std::regex_match(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(), kRest);
}

std::vector<fs::path> findTextureFolders(const fs::path& documentPath) {
  std::vector<fs::path> folders;
  const fs::path folder = documentPath.parent_path();
  const std::wstring stem = common::widePath(documentPath.stem());
  // Every file-system error below means "nothing to find there": a texture search must never
  // abort the conversion of the material that asked.
  std::error_code error;
  // An empty parent (a document never saved) or a folder that is not a directory gives an empty
  // list, without even the folder itself.
  if (folder.empty() || !fs::is_directory(folder, error)) return folders;
  fs::directory_iterator entry(folder, error);
  // Listing stops at the first iteration error and keeps the folders found so far; an entry whose
  // type cannot be read counts as not a directory.
  for (const fs::directory_iterator end; !error && entry != end; entry.increment(error)) {
    std::error_code statusError;
    if (entry->is_directory(statusError) && isTextureFolderName(common::widePath(entry->path().filename()), stem))
      folders.push_back(entry->path());
  }
  folders.push_back(folder);
  return folders;
}

std::vector<fs::path> findTextureFolders(const CRhinoDoc& document) {
  const wchar_t* path = document.GetPathName();
  return findTextureFolders(common::fileSystemPath(path ? path : L""));
}

fs::path findInFolders(const std::vector<fs::path>& folders, const std::wstring& fileName) {
  if (fileName.empty()) return {};
  for (const auto& folder : folders) {
    fs::path candidate = folder / common::fileSystemPath(fileName);
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

std::wstring resolveTextureFile(const ON_wString& path, const CRhinoDoc& document) {
  if (CRhinoFileUtilities::FileExists(path)) return path.str();
  ON_wString found;
  if (RhRdkFindFile(document.RuntimeSerialNumber(), path, found)) return found.str();
  const fs::path candidate = findInFolders(findTextureFolders(document), storedFileName(path.str()));
  return candidate.empty() ? path.str() : common::widePath(candidate);
}

}  // namespace texturefile
