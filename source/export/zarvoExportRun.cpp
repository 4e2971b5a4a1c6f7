// The archive export from the products to the ".zarvoa" file: preview, group index, compression.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <oneapi/tbb/global_control.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <future>
#include <new>
#include <thread>

#include "ZarvoPlugin.h"
#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoPaths.h"
#include "common/zarvoScopeGuard.h"
#include "common/zarvoViewThumbnail.h"
#include "export/zarvoRhinoExporterSub.h"
#include "export/zarvoRhinoExporterTf.h"
#include "export/zip/zarvoZipWriter.h"

namespace fs = std::filesystem;

namespace {

// The meter's text for the compression is fixed once, at static initialisation, from the system's
// default language: the first text is used only when that id equals kChineseSimplified, and the
// English one is used for any other language.
constexpr LANGID kChineseSimplified = 2052;
const std::wstring gBuildingArchiveText = GetSystemDefaultLangID() == kChineseSimplified
                                              ? std::wstring(L"\u6B63\u5728\u751F\u6210Zarvoa...")
                                              : std::wstring(L"Building Zarvoa...");

nlohmann::json triple(const std::array<float, 3>& v) {
  return {{"x", static_cast<double>(v[0])}, {"y", static_cast<double>(v[1])}, {"z", static_cast<double>(v[2])}};
}

nlohmann::json quadruple(const std::array<float, 4>& v) {
  return {{"w", static_cast<double>(v[0])},
          {"x", static_cast<double>(v[1])},
          {"y", static_cast<double>(v[2])},
          {"z", static_cast<double>(v[3])}};
}

// A group carries only its id, parent and title, and modelRecord adds the placement and
// autoAlignToWorld; nlohmann objects keep their keys sorted, so the written key order is
// alphabetical whatever order is listed here.
nlohmann::json groupRecord(const GroupNode& group) {
  return {{"id", group.id}, {"parent", group.parent}, {"title", group.title}};
}

nlohmann::json modelRecord(const GroupNode& group) {
  return {{"autoAlignToWorld", group.autoAlignToWorld},
          {"id", group.id},
          {"parent", group.parent},
          {"title", group.title},
          {"transform",
           {{"rotation", quadruple(group.rotation)},
            {"scale3D", triple(group.scale3D)},
            {"translation", triple(group.translation)}}}};
}

// Walks depth first. A node with an exporter is written as a single model from its own group, and
// nothing under it is visited. Any other node adds its group, then everything below its children,
// then its own products, so each group comes before its descendants.
void appendInfo(const ZarvoRhinoExporterTf::TfNode& node, nlohmann::json& groups, nlohmann::json& models) {
  if (node.exporter) {
    models.push_back(modelRecord(*node.group));
    return;
  }
  groups.push_back(groupRecord(*node.group));
  for (const auto& child : node.children) appendInfo(*child, groups, models);
  for (const auto& product : node.products) models.push_back(modelRecord(*product));
}

}  // namespace

std::string ZarvoRhinoExporterTf::groupInfoText() const {
  nlohmann::json document = nlohmann::json::object();
  document["resourceDependsType"] = 3;
  nlohmann::json groups = nlohmann::json::array();
  nlohmann::json models = nlohmann::json::array();
  document["originTrans"] = {{"translation", triple({0.0f, 0.0f, 0.0f})},
                             {"rotation", quadruple({-1.0f, 0.0f, 0.0f, 0.0f})},
                             {"scale3D", triple({1.0f, 1.0f, 1.0f})}};
  // With no root, the groups and models arrays stay empty; with one, the root's group is always
  // the first entry of groups.
  if (root) {
    groups.push_back(groupRecord(*root->group));
    for (const auto& child : root->children) appendInfo(*child, groups, models);
    // The root's own products (items whose layer has no node) hang under the root's group, so
    // every product folder of the archive is reachable from the index.
    for (const auto& product : root->products) models.push_back(modelRecord(*product));
  }
  document["groups"] = std::move(groups);
  document["models"] = std::move(models);
  // The output is compact, with non-ASCII kept as UTF-8. The strict handler makes dump throw when
  // a string such as a title is not valid UTF-8, and that exception passes out of writeGroupInfo
  // and out of exportToZarvoa.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

bool ZarvoRhinoExporterTf::writeGroupInfo(const std::wstring& path) const {
  const std::string text = groupInfoText();
  std::ofstream out(common::fileSystemPath(path), std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // The stream state after close covers a failed open, write or close alike, and any of them gives
  // false.
  return static_cast<bool>(out);
}

// Halves the byte total until it fits a signed 32-bit meter range, and returns the halved total
// with the divisor for later progress values. For 5,000,000,000 bytes, two halvings give
// {1,250,000,000, 4}. A total of 0, or any total up to 0x7fffffff, comes back unchanged with
// factor 1.
std::pair<std::uint64_t, std::uint64_t> ZarvoRhinoExporterTf::scaleForMeter(std::uint64_t total) {
  std::uint64_t factor = 1;
  while (total > 0x7fffffffull) {
    total >>= 1;
    factor <<= 1;
  }
  return {total, factor};
}

// Returns the stem unchanged when it and the reserved bytes fit kMaxNameBytes; otherwise it drops
// characters from the end until they fit, and returns an empty string when no stem at all leaves
// room.
std::string ZarvoRhinoExporterTf::fitStem(const std::string& stem, std::size_t reserved) {
  if (stem.size() + reserved <= kMaxNameBytes) return stem;
  // Cut whole characters of the file system's encoding (UTF-8), never a byte sequence in half.
  std::wstring characters = common::utf8ToWide(stem);
  std::string fitted;
  do {
    if (characters.empty()) return {};
    characters.pop_back();
    // When removing the last UTF-16 unit leaves a high surrogate at the end, the removed unit was
    // the low half of a pair, so the high half goes too and a 4-byte UTF-8 character is removed in
    // one step.
    if (!characters.empty() && characters.back() >= 0xD800 && characters.back() <= 0xDBFF) characters.pop_back();
    fitted = common::wideToUtf8(characters);
  } while (fitted.size() + reserved > kMaxNameBytes);
  return fitted;
}

fs::path ZarvoRhinoExporterTf::makeTempArchivePath(const fs::path& output) {
  // Always a fresh name, even when the output does not exist yet: the output is only ever
  // replaced by a finished archive. The file is created here, exclusively, so the name is this
  // run's alone from now on.
  fs::path candidate = output;
  const std::string stem = output.stem().native();
  const std::string extension = output.extension().native();
  for (int attempt = 0; attempt < 10000; ++attempt) {
    // Each attempt builds on the previous candidate, so on every collision the _tmp marker is
    // appended to the stem again, and the name grows until it passes kMaxNameBytes.
    std::string name = fmt::format("{}_{}.{}", candidate.stem().native(), "_tmp", candidate.extension().native());
    if (name.size() > kMaxNameBytes) {
      // Too long for the file system: a shortened stem and a number instead.
      const std::string tail = fmt::format("__tmp{}{}", attempt, extension);
      // From then on, the original stem, cut by fitStem to leave room, takes a tail numbered by
      // the attempt, so later attempts differ by their number alone.
      name = fitStem(stem, tail.size()) + tail;
    }
    candidate = output.parent_path() / name;
    // The x mode opens only a file that did not exist and fails with EEXIST otherwise; the empty
    // file is closed at once and stays for the writer to fill.
    std::FILE* file = std::fopen(candidate.c_str(), "wbx");
    if (file != nullptr) {
      std::fclose(file);
      return candidate;
    }
    if (errno != EEXIST) throw fs::filesystem_error("Cannot create the temporary archive", candidate,
                                                    std::error_code(errno, std::generic_category()));
  }
  throw fs::filesystem_error("No free name for the temporary archive", output,
                             std::make_error_code(std::errc::file_exists));
}

void ZarvoRhinoExporterTf::removeTempFolder() {
  if (m_createdTempFolder.empty()) return;
  std::error_code error;
  if (fs::exists(m_createdTempFolder, error)) fs::remove_all(m_createdTempFolder, error);
  if (error) ZLOG_WARN("{}", error.message());
  m_createdTempFolder.clear();
}

void ZarvoRhinoExporterTf::removeCreatedOutputFolders() {
  // Starts from the last recorded folder, so when folders were recorded parent first, each child
  // goes before its parent. A folder that cannot be removed (not empty, say) keeps its parents
  // from being empty, so the walk stops there; a folder already missing gives false with no error,
  // and the walk goes on.
  for (auto it = m_createdOutputFolders.rbegin(); it != m_createdOutputFolders.rend(); ++it) {
    std::error_code error;
    // Not recursive: whatever someone else put there since stays, and so does its folder.
    if (!fs::remove(*it, error) && error) {
      ZLOG_WARN("Folder {} is left: {}", it->string(), error.message());
      break;
    }
  }
  m_createdOutputFolders.clear();
}

ZarvoRhinoExporterTf::RunResult ZarvoRhinoExporterTf::exportToZarvoa(const ZarvoRhinoExportSettings& settings,
                                                                    int workers) {
  // The sync mode is off for the whole run and is restored by the guard on every exit, thrown or
  // returned; m_syncModeHeld is true exactly while it is off.
  const int syncOff = 0;
  SetSyncMode(&syncOff);
  m_syncModeHeld = true;
  ZarvoScopeGuard restoreSync([this] {
    m_syncModeHeld = false;
    const int syncOn = 1;
    SetSyncMode(&syncOn);
  });
  RunResult result = RunResult::Failed;
  // Runs after the temporary folder is gone: the output's folders made for this run go too
  // unless the archive is in them.
  ZarvoScopeGuard removeOutputFolders([this, &result] {
    if (result != RunResult::Finished) removeCreatedOutputFolders();
  });
  ZarvoScopeGuard removeFolder([this] { removeTempFolder(); });

  try {
    result = exportProducts(settings, workers);
  } catch (...) {
    // Nothing was run (the export folder, say, could not be made): the output stays as it was.
    m_failure = std::current_exception();
    result = RunResult::Failed;
  }
  if (result == RunResult::Cancelled) {
    ZLOG_INFO("Export cancelled");
    return result;
  }
  // The reason is logged already.
  if (result == RunResult::NothingExported) return result;
  if (result == RunResult::Failed) {
    if (m_failure) {
      try {
        std::rethrow_exception(m_failure);
      } catch (const std::exception& e) {
        ZLOG_ERROR("Export failed: {}", e.what());
      } catch (...) {
        ZLOG_ERROR("Export failed: an exception of unknown type");
      }
    }
    return result;
  }
  // From here on, every early return or exception leaves result at Failed, so the guard removes
  // the output folders unless compressTo succeeds.
  result = RunResult::Failed;

  const fs::path folder = common::fileSystemPath(tempFolder);
  if (CRhinoView* view = document->ActiveView())
    captureViewThumbnail(*view, common::joinPathNarrow(tempFolder, "icon.png").c_str());
  else
    ZLOG_WARN("No active view: the archive has no preview image");

  // groupInfo.json is written only when the tree holds something under its root.
  if (!root->children.empty() || !root->products.empty()) {
    if (!writeGroupInfo(common::joinPathNarrow(tempFolder, "groupInfo.json"))) {
      ZLOG_ERROR("Export failed: cannot write {}", (folder / "groupInfo.json").string());
      return result;
    }
  }
  result = compressTo(context->settings.outputPath) ? RunResult::Finished : RunResult::Failed;
  return result;
}

bool ZarvoRhinoExporterTf::compressTo(const std::wstring& outputPath) {
  ZLOG_INFO("Start Compressing");
  // A fresh meter is made on each call, and finishMeter ends it on every exit. The guards run in
  // reverse order, so the workers are joined first.
  progress = std::make_unique<Meter>(*document);
  ZarvoScopeGuard finishMeter([this] { progress->finish(); });
  ZarvoScopeGuard endLog([] { ZLOG_INFO("End Compressing"); });

  const fs::path output = common::fileSystemPath(outputPath);
  fs::path temporary;
  // The compression's threads are joined before this returns, so none is left when the host
  // unloads the plug-in.
  tbb::task_scheduler_handle scheduler{tbb::attach{}};
  ZarvoScopeGuard joinWorkers([&scheduler] {
    if (!tbb::finalize(scheduler, std::nothrow)) ZLOG_WARN("The compression's worker threads are still in use");
  });
  try {
    ZarvoZipWriter writer;
    writer.setThreadsCount(std::max(1u, std::thread::hardware_concurrency()));
    // These are atomics because the callbacks run on the compression's threads while this thread
    // reads the values between waits.
    std::atomic<std::uint64_t> scale{1};
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> totalReported{false};
    std::atomic<bool> meterStarted{false};
    std::atomic<bool> cancel{false};
    writer.setTotalCallback([&](std::uint64_t bytes) {
      // The factor is stored before totalReported, so once this thread sees the flag it also sees
      // the matching scale and total; with factor 4, a progress of 3,000,000,000 bytes is shown as
      // 750,000,000.
      const auto [scaled, factor] = scaleForMeter(bytes);
      scale.store(factor);
      total.store(scaled);
      totalReported.store(true);
      ZLOG_INFO("CompressionCount: {} {}", bytes, scaled);
    });
    writer.setProgressCallback([&](std::uint64_t done) {
      // Progress that comes before the meter started has nowhere to go.
      if (meterStarted.load()) progress->setProgress(done / scale.load());
      // cancel is read only here, so this return value is the one way a cancel reaches the writer.
      return !cancel.load();
    });

    temporary = makeTempArchivePath(output);
    for (const fs::directory_entry& entry : fs::directory_iterator(common::fileSystemPath(tempFolder))) {
      if (entry.is_directory())
        writer.addDirectory(entry.path());
      else if (entry.is_regular_file())
        writer.addFile(entry.path());
    }
    // The question is asked once before the start: a yes makes the very first progress call answer
    // stop.
    if (m_compressionCancelQuestion && m_compressionCancelQuestion()) cancel = true;

    // The future of std::async waits for its task in its destructor, so writer and temporary,
    // which are captured by reference, outlive the compression even when this block is left by an
    // exception.
    std::future<void> run = std::async(std::launch::async, [&writer, &temporary] { writer.compressTo(temporary); });
    // The total comes first; a compression that ends without one (it failed) ends the wait too.
    while (!totalReported.load() && run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    // Without a total, the meter is never started and every progress report is dropped.
    if (totalReported.load()) {
      progress->start(0, total.load(), gBuildingArchiveText);
      meterStarted = true;
    }
    while (run.wait_for(kPollInterval) != std::future_status::ready) {
      progress->refresh();
      const bool stop = m_compressionCancelQuestion ? m_compressionCancelQuestion() : progress->isCancelled();
      if (stop) cancel = true;
    }
    run.get();

    std::error_code error;
    // rename replaces an existing output file, so the old archive stays in place until a complete
    // new one takes its place.
    fs::rename(temporary, output, error);
    if (error) {
      ZLOG_WARN("Cannot move {} onto {}: {}", temporary.string(), output.string(), error.message());
      fs::remove(temporary, error);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    ZLOG_WARN("{}", e.what());
  } catch (...) {
    ZLOG_WARN("Unexpected exception!");
  }
  // temporary is still empty when makeTempArchivePath threw, and then there is nothing to remove.
  if (!temporary.empty()) {
    std::error_code error;
    fs::remove(temporary, error);
  }
  return false;
}
