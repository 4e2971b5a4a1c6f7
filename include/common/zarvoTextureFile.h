// Finding a material's texture file on this machine. Models are often copied together with a
// folder of textures beside them, so a stored path that no longer exists is looked for by its file
// name in the document's folder and in the sub-folders named after the document.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "rhino/on_string.h"

class CRhinoDoc;

namespace texturefile {

// The stored path when a file is there, else what the host's own file search finds, else the
// first regular file of that name in findTextureFolders' folders, else the stored path unchanged.
// Never throws for a file-system error: a folder or candidate that cannot be read counts as not
// holding the file. Called from several threads at once by the archive export.
std::wstring resolveTextureFile(const ON_wString& path, const CRhinoDoc& document);

// The folders searched for a texture's file name: every sub-folder of the document's folder whose
// name is the document's stem followed by "_" and anything, in the order the file system lists
// them, then the document's folder itself. Empty for a document never saved or whose folder is
// gone.
std::vector<std::filesystem::path> findTextureFolders(const CRhinoDoc& document);
std::vector<std::filesystem::path> findTextureFolders(const std::filesystem::path& documentPath);

// Whether a sub-folder belongs to the document: the name begins with the whole stem
// (case-sensitive) and the rest is "_" followed by anything.
bool isTextureFolderName(const std::wstring& name, const std::wstring& stem);

// The text after the last "\" or "/" of a stored path (paths from Windows keep their separators).
std::wstring storedFileName(const std::wstring& path);

// The first regular file of that name in the folders, or an empty path.
std::filesystem::path findInFolders(const std::vector<std::filesystem::path>& folders, const std::wstring& fileName);

}  // namespace texturefile
