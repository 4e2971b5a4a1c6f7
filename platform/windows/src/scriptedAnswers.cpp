// The host's boxes' common part: queued answers, the "[message]" lines and the record of boxes.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <deque>
#include <mutex>

#include "standinInternal.h"

namespace {

using win32_standin::detail::QueueKind;
using win32_standin::detail::QueuedAnswer;

// One lock for answers and the record: a box takes its answer and is recorded as one step.
std::mutex gBoxesMutex;
// One queue per QueueKind, indexed by its value; all three are guarded by gBoxesMutex.
std::deque<QueuedAnswer> gQueues[3];
// Every box published since the last clearShownBoxes, in publishing order.
std::vector<win32_standin::ShownBox> gShown;

std::mutex gSinkMutex;
// Guarded by its own lock, so the sink can be read without taking gBoxesMutex.
win32_standin::MessageSink gSink;

std::deque<QueuedAnswer>& queueFor(QueueKind kind) { return gQueues[static_cast<int>(kind)]; }

void push(QueueKind kind, QueuedAnswer answer) {
  std::lock_guard lock(gBoxesMutex);
  queueFor(kind).push_back(std::move(answer));
}

}  // namespace

namespace win32_standin::detail {

// Measures the output first, then converts into a buffer of that size; a conversion error gives an
// empty result.
std::string toUtf8(std::wstring_view text) {
  std::string out;
  if (text.empty()) return out;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring fromUtf8(std::string_view text) {
  std::wstring out;
  if (text.empty()) return out;
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::wstring callerText(LPCWSTR text) {
  if (text == nullptr) return {};
  // A resource id passed in place of text is shown as "#" followed by the number, so
  // MAKEINTRESOURCEW(101) reads "#101".
  if (IS_INTRESOURCE(text)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(text));
  return text;
}

// Takes the oldest answer of the kind, or nothing when that queue is empty.
std::optional<QueuedAnswer> takeAnswer(QueueKind kind) {
  std::lock_guard lock(gBoxesMutex);
  auto& queue = queueFor(kind);
  if (queue.empty()) return std::nullopt;
  QueuedAnswer answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

// Keeps each record on one line. CR LF and a lone LF both become \n, any other control character
// except tab becomes \xNN, and a lone CR becomes \x0D. For example "a\r\nb" becomes a\nb.
std::string escapeForLine(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;  // CR LF is one break
    if (c == L'\n') {
      out += L"\\n";
    } else if ((c >= 0 && c < 0x20 && c != L'\t') || c == 0x7f) {
      wchar_t code[8];
      std::swprintf(code, 8, L"\\x%02X", static_cast<unsigned>(c));
      out += code;
    } else {
      out.push_back(c);
    }
  }
  return toUtf8(out);
}

std::string boxLine(const std::wstring& caption, const std::wstring& text, const std::string& answer) {
  // For example: [message] Error: Disk full -> OK (1)
  return "[message] " + escapeForLine(caption) + ": " + escapeForLine(text) + " -> " + answer;
}

std::wstring standardButtonName(int id) {
  switch (id) {
    case IDOK: return L"OK";
    case IDCANCEL: return L"Cancel";
    case IDABORT: return L"Abort";
    case IDRETRY: return L"Retry";
    case IDIGNORE: return L"Ignore";
    case IDYES: return L"Yes";
    case IDNO: return L"No";
    case IDCLOSE: return L"Close";
    case IDHELP: return L"Help";
    case IDTRYAGAIN: return L"Try Again";
    case IDCONTINUE: return L"Continue";
    // An id with no standard name is shown as its number.
    default: return std::to_wstring(id);
  }
}

// Uses up one queued button answer whether or not it fits. An id that is offered, or listed in
// alsoAccepted, becomes the result; otherwise the default is used and the source is marked
// Rejected. The label comes from the offered button's text, else the standard name.
std::string pressButton(ShownBox& box, std::vector<BoxButton> offered, int defaultButton,
                        std::vector<int> alsoAccepted) {
  const auto offers = [&](int id) {
    return std::any_of(offered.begin(), offered.end(), [&](const BoxButton& b) { return b.id == id; }) ||
           std::find(alsoAccepted.begin(), alsoAccepted.end(), id) != alsoAccepted.end();
  };
  std::optional<int> rejected;
  if (auto answer = takeAnswer(QueueKind::Button)) {
    if (offers(answer->button)) {
      box.result = answer->button;
      box.source = AnswerSource::Queued;
    } else {
      rejected = answer->button;
    }
  }
  if (box.source != AnswerSource::Queued) {
    box.result = defaultButton;
    box.source = rejected ? AnswerSource::Rejected : AnswerSource::DefaultButton;
  }
  std::wstring label = standardButtonName(box.result);
  for (const BoxButton& b : offered)
    if (b.id == box.result) {
      label = b.text;
      break;
    }
  std::string answer = escapeForLine(label) + " (" + std::to_string(box.result) + ")";
  // An MB_OK box with IDYES queued answers: OK (1) (queued answer Yes not offered).
  if (rejected) answer += " (queued answer " + escapeForLine(standardButtonName(*rejected)) + " not offered)";
  box.buttons = std::move(offered);
  box.defaultButton = defaultButton;
  return answer;
}

// Reads the sink and records the box, each under its own lock, and writes the line after both
// locks are released. A sink may therefore query the record, and boxes appear in the record before
// their line. Without a sink the line goes to stdout and is flushed.
void publishBox(ShownBox box) {
  MessageSink sink;
  {
    std::lock_guard lock(gSinkMutex);
    sink = gSink;
  }
  const std::string line = box.line;
  {
    std::lock_guard lock(gBoxesMutex);
    gShown.push_back(std::move(box));
  }
  if (sink) {
    sink(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

}  // namespace win32_standin::detail

namespace win32_standin {

void queueButtonAnswer(int buttonId) { push(QueueKind::Button, QueuedAnswer{false, buttonId, {}}); }
// Folder and file answers carry a path with IDOK; their cancel forms set the flag with IDCANCEL
// and carry no path.
void queueFolderAnswer(std::wstring folder) { push(QueueKind::Folder, QueuedAnswer{false, IDOK, std::move(folder)}); }
void queueFolderCancel() { push(QueueKind::Folder, QueuedAnswer{true, IDCANCEL, {}}); }
void queueFileAnswer(std::wstring path) { push(QueueKind::File, QueuedAnswer{false, IDOK, std::move(path)}); }
void queueFileCancel() { push(QueueKind::File, QueuedAnswer{true, IDCANCEL, {}}); }

void clearQueuedAnswers() {
  std::lock_guard lock(gBoxesMutex);
  for (auto& queue : gQueues) queue.clear();
}

std::size_t queuedAnswerCount() {
  std::lock_guard lock(gBoxesMutex);
  std::size_t n = 0;
  // Counts answers of all three kinds.
  for (auto& queue : gQueues) n += queue.size();
  return n;
}

// Matches button names ignoring ASCII case, and otherwise parses the whole word as a decimal
// integer with an optional sign. "Yes" gives IDYES and "+7" gives 7, while "7x", "+" and "" give
// nothing.
std::optional<int> buttonAnswerFromText(std::string_view word) {
  static constexpr std::pair<std::string_view, int> kNames[] = {
      {"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT},       {"retry", IDRETRY},
      {"ignore", IDIGNORE}, {"yes", IDYES},     {"no", IDNO},             {"close", IDCLOSE},
      {"help", IDHELP},   {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE}};
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [name, id] : kNames)
    if (lower == name) return id;
  int value = 0;
  const char* first = word.data();
  const char* last = word.data() + word.size();
  if (!word.empty() && *first == '+') ++first;
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

std::vector<ShownBox> shownBoxes() {
  std::lock_guard lock(gBoxesMutex);
  // Returns a copy, so the caller can read it while other boxes are being recorded.
  return gShown;
}

void clearShownBoxes() {
  std::lock_guard lock(gBoxesMutex);
  gShown.clear();
}

void setMessageSink(MessageSink sink) {
  std::lock_guard lock(gSinkMutex);
  gSink = std::move(sink);
}

}  // namespace win32_standin
