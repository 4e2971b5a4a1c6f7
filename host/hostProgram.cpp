/*
 * Reads script text line by line, splits each line into words, and runs the first word either as a
 * host word from m_words or, when it stands alone, as a plug-in command found through
 * rhino_standin::findCommand. Host words are lambdas registered in the constructor. They check
 * their arguments, then call HostDocument, the box and dialog answer queues, the idle loop or the
 * plug-in loader. Two words are put off instead of run at once: at-pump waits for counted message
 * pumps through the hook the constructor installs, and in-busy waits in the busy dialog's action
 * queue. The first failure stops the script, with its reason in error.
 */
#include "hostProgram.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <optional>
#include <sstream>
#include <thread>

#include "rhino/sdk.h"
#include "standin/trace.h"
#include "wxDialogDriver.h"
#include "win32/standin.h"

namespace {

// Flushes after every line, so a reader on a pipe sees each echoed line as soon as it is written.
void hostLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// "[mark] TEXT", and where the renderer SDK stand-in's trace file stands at that moment, so that
// a reader of the host's output can tell which calls came after the mark. The trace's held-back
// line is written first; everything before the mark is then in the file.
void printMark(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  standin::trace::flush();
  std::string position;
  // Without the environment variable no position is printed; a trace file that cannot be measured
  // is reported as 0 bytes.
  if (const char* trace = std::getenv("ZARVO_STANDIN_TRACE"); trace != nullptr && *trace != '\0') {
    std::error_code ec;
    const auto size = std::filesystem::file_size(trace, ec);
    position = " (trace: " + std::to_string(ec ? 0 : size) + " bytes)";
  }
  std::printf("[mark] %s%s\n", text.c_str(), position.c_str());
  std::fflush(stdout);
}

// What the renderer SDK stand-in's newest live session shows, written to a file by the stand-in
// itself. The stand-in is the library the plug-in brought in; the host only finds its entry.
bool writeRendererScene(const std::string& path, std::string& error) {
  using WriteScene = int (*)(const char*, char*, int);
  // RTLD_NOLOAD gives a handle only when the library is already loaded and never loads it; the
  // handle still holds a reference, which is why every path that got one closes it again.
  void* library = dlopen("libZarvoPlugin.so", RTLD_LAZY | RTLD_NOLOAD);
  const auto write = library != nullptr ? reinterpret_cast<WriteScene>(dlsym(library, "ZarvoStandinWriteScene")) : nullptr;
  if (write == nullptr) {
    if (library != nullptr) dlclose(library);
    error = "renderer-scene: the renderer SDK stand-in is not loaded";
    return false;
  }
  // Zero-filled, so the text is terminated even when the callee writes nothing into it.
  char message[512] = {};
  const int status = write(path.c_str(), message, static_cast<int>(sizeof message));
  dlclose(library);
  if (status != 0) {
    error = std::string("renderer-scene: ") + message;
    return false;
  }
  return true;
}

// Accepts only a whole non-negative decimal int: from_chars takes no leading '+' or blank,
// leftover text fails, and values beyond int fail with an error code. "12" gives 12, while "12ms",
// "-1" and " 3" are refused.
bool parseCount(const std::string& text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// The same whole-text rule for doubles; from_chars reads "inf" and "nan", which isfinite then
// refuses, while "1e3" gives 1000.
bool parseNumber(const std::string& text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Reads every argument as a number; false names the first that is not one.
bool parseNumbers(const std::vector<std::string>& args, std::vector<double>& values, std::string& error) {
  // Emptied first, so after a failure values holds only the numbers before the bad argument.
  values.clear();
  for (const std::string& arg : args) {
    double v = 0;
    if (!parseNumber(arg, v)) {
      error = "\"" + arg + "\" is not a number";
      return false;
    }
    values.push_back(v);
  }
  return true;
}

// Only the exact lowercase words on and off are accepted; on is left untouched when the text is
// neither.
bool parseSwitch(const std::string& text, bool& on) {
  if (text == "on") on = true;
  else if (text == "off") on = false;
  else return false;
  return true;
}

// "#RRGGBB" as a whole word is a colour (material-color takes one), not the start of a comment.
bool isColourWord(const std::string& line, std::size_t at) {
  // Needs '#' plus six hex digits, then the line's end or a blank: "#FF8800" qualifies, "#FF88"
  // and "#FF8800x" do not.
  if (at + 7 > line.size()) return false;
  for (std::size_t k = at + 1; k < at + 7; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(line[k]))) return false;
  return at + 7 == line.size() || line[at + 7] == ' ' || line[at + 7] == '\t' || line[at + 7] == '\r';
}

// Waits while pumping the UI thread's messages, as the host's idle message loop does without idle
// work: due timers run, and the wait ends early by no more than it takes to pump.
void sleepPumping(std::chrono::milliseconds duration) {
  using Clock = std::chrono::steady_clock;
  // The end time is fixed once, so time spent pumping counts toward the duration; because the pump
  // comes before the time check, even "sleep 0" pumps once.
  const Clock::time_point end = Clock::now() + duration;
  for (;;) {
    RhinoApp().PumpMessage();
    const Clock::time_point now = Clock::now();
    if (now >= end) return;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
    // Sleeping only until the next timer is due lets it fire at the following pump; "sleep 25"
    // with no timers sleeps about 10, 10 and 5 ms with a pump between each.
    if (const auto due = win32_standin::nextTimerDue()) wait = std::min(wait, *due);
    // Posted messages and the toolkit's events are looked at again at least this often.
    wait = std::min(wait, std::chrono::milliseconds(10));
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
  }
}

}  // namespace

// A quote starts quoted mode, where every character up to the next quote is kept, blanks and '#'
// included; the quotes are dropped and the word goes on after them, so a"b c"d gives the one word
// ab cd and "" gives an empty word. An unclosed quote keeps the rest of the line in the word.
std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string current;
  bool quoted = false, inWord = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') quoted = false;
      else current.push_back(c);
      continue;
    }
    // In material-color Red #FF8800 # note the colour stays a word and the second '#' ends the
    // line; a '#' inside a word, as in a#b, also ends it, leaving a.
    if (c == '#' && !(!inWord && isColourWord(line, i))) break;
    if (c == '"') {
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      // Blanks only end a word, so runs of blanks produce no empty words.
      if (inWord) words.push_back(std::move(current));
      current.clear();
      inWord = false;
    } else {
      current.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(current));
  return words;
}

// Words are registered before the pump hook is set, and m_uiThread records the constructing
// thread, the only thread whose pumps onPump counts.
HostProgram::HostProgram() {
  addWord("idle", [this](const std::vector<std::string>& args, std::string& error) {
    int cycles = 1;
    // With no argument one cycle runs; "idle 0" passes parseCount and runs none.
    if (args.size() > 1 || (args.size() == 1 && !parseCount(args[0], cycles))) {
      error = "idle takes one count, as in \"idle 3\"";
      return false;
    }
    return idle(cycles);
  });
  addWord("mark", [](const std::vector<std::string>& args, std::string& error) {
    if (args.empty()) {
      error = "mark takes a text, as in \"mark Start the session\"";
      return false;
    }
    printMark(args);
    return true;
  });
  addDocumentWords();
  addWordsForRunningWork();
  m_uiThread = std::this_thread::get_id();
  rhino_standin::setPumpHook([this] { onPump(); });
}

// The pump hook and the queued dialog actions both capture this, so both are removed before the
// object goes.
HostProgram::~HostProgram() {
  rhino_standin::setPumpHook(nullptr);
  wxdriver::clearWaitDialogActions();
}

void HostProgram::addWordsForRunningWork() {
  using Args = const std::vector<std::string>&;
  addWord("at-pump", [this](Args args, std::string& error) {
    int pumps = 0;
    // The first argument is the pump count and the rest is the word to run, so at least two
    // arguments are needed; parseCount already refuses negatives and pumps < 1 refuses zero.
    if (args.size() < 2 || !parseCount(args[0], pumps) || pumps < 1) {
      error = "usage: at-pump N WORD ... (N from 1)";
      return false;
    }
    std::vector<std::string> words(args.begin() + 1, args.end());
    // Only the word's name is checked now; its arguments are checked when it finally runs, and a
    // failure then is printed by runPutOff.
    if (!knowsWords(words, error)) return false;
    m_pumpWords.push_back(PumpWord{pumps, std::move(words)});
    return true;
  });
  addWord("in-busy", [this](Args args, std::string& error) {
    if (args.empty()) {
      error = "usage: in-busy WORD ...";
      return false;
    }
    if (!knowsWords(args, error)) return false;
    // The words are copied into the action because args does not outlive this call.
    wxdriver::queueWaitDialogAction([this, words = args] { runPutOff("in-busy", words); });
    return true;
  });
}

bool HostProgram::knowsWords(const std::vector<std::string>& words, std::string& error) const {
  // A host word may take arguments, but a plug-in command counts only when it stands alone, which
  // matches runWords. Both callers pass at least one word, so words[0] exists.
  if (m_words.count(words[0]) != 0) return true;
  if (words.size() == 1 && rhino_standin::findCommand(rhino_standin::fromUtf8(words[0])) != nullptr) return true;
  error = "Unknown command: " + words[0];
  return false;
}

void HostProgram::runPutOff(const char* when, const std::vector<std::string>& words) {
  std::string line;
  for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
  // Echoed before running, as in "[in-busy] select Box"; on failure the same line is printed again
  // with the reason appended.
  hostLine(std::string("[") + when + "] " + line);
  std::string error;
  if (!runWords(words, error)) hostLine(std::string("[") + when + "] " + line + ": " + error);
}

void HostProgram::onPump() {
  // The archive export's workers draw the meter too; their pumps are no part of the host's loop.
  if (m_pumpWords.empty() || std::this_thread::get_id() != m_uiThread || rhino_standin::meterPosition() < 0) return;
  // Taken off before any runs: a word run here may pump again.
  std::vector<std::vector<std::string>> due;
  // Each waiting word counts down on its own: at-pump 1 X runs at the next counted pump, at-pump 3
  // X at the third. erase returns the next element, so no entry is skipped.
  for (auto it = m_pumpWords.begin(); it != m_pumpWords.end();) {
    if (--it->pumpsLeft > 0) {
      ++it;
      continue;
    }
    due.push_back(std::move(it->words));
    it = m_pumpWords.erase(it);
  }
  // Due words run in the order they were queued; an at-pump word queued while they run starts
  // counting at the following pump.
  for (const auto& words : due) runPutOff("at-pump", words);
}

void HostProgram::addDocumentWords() {
  using Args = const std::vector<std::string>&;
  // Sets the usage text and returns false, so each word can fail with return usage(...).
  const auto usage = [](std::string& error, const char* text) {
    error = std::string("usage: ") + text;
    return false;
  };

  addWord("answer", [usage](Args args, std::string& error) {
    if (args.size() != 1) return usage(error, "answer OK|Cancel|Yes|No|NUMBER");
    const std::optional<int> button = win32_standin::buttonAnswerFromText(args[0]);
    if (!button) {
      error = "answer: \"" + args[0] + "\" is not a button (OK, Cancel, Yes, No, ... or a number)";
      return false;
    }
    win32_standin::queueButtonAnswer(*button);
    return true;
  });
  addWord("answer-folder", [usage](Args args, std::string& error) {
    if (args.size() != 1) return usage(error, "answer-folder PATH|cancel");
    if (args[0] == "cancel") win32_standin::queueFolderCancel();
    else win32_standin::queueFolderAnswer(rhino_standin::fromUtf8(args[0]));
    return true;
  });
  addWord("answer-file", [usage](Args args, std::string& error) {
    if (args.size() != 1) return usage(error, "answer-file PATH|cancel");
    if (args[0] == "cancel") win32_standin::queueFileCancel();
    else win32_standin::queueFileAnswer(rhino_standin::fromUtf8(args[0]));
    return true;
  });

  addWord("dialog", [usage](Args args, std::string& error) {
    if (args.empty()) return usage(error, "dialog LABEL=VALUE ... | dialog cancel");
    wxdriver::DialogAnswer answer;
    if (!wxdriver::parseDialogWords(args, answer, error)) return false;
    wxdriver::queueDialogAnswer(std::move(answer));
    return true;
  });

  addWord("select", [this](Args args, std::string& error) { return m_document.select(args, error); });
  addWord("select-layers", [this](Args args, std::string& error) { return m_document.selectLayers(args, error); });
  addWord("layer-manager", [this, usage](Args args, std::string& error) {
    bool on = false;
    if (args.size() != 1 || !parseSwitch(args[0], on)) return usage(error, "layer-manager on|off");
    return m_document.showLayerManager(on, error);
  });
  addWord("move", [this, usage](Args args, std::string& error) {
    std::vector<double> d;
    if (args.size() != 4) return usage(error, "move NAME DX DY DZ");
    // The size check above leaves exactly three offsets after NAME, so d has three values.
    if (!parseNumbers({args.begin() + 1, args.end()}, d, error)) return false;
    return m_document.move(args[0], d[0], d[1], d[2], error);
  });
  addWord("delete", [this, usage](Args args, std::string& error) {
    if (args.size() != 1) return usage(error, "delete NAME");
    return m_document.remove(args[0], error);
  });
  addWord("undelete", [this, usage](Args args, std::string& error) {
    if (args.size() != 1) return usage(error, "undelete NAME");
    return m_document.restore(args[0], error);
  });
  addWord("hide", [this, usage](Args args, std::string& error) {
    if (args.size() != 1) return usage(error, "hide NAME");
    return m_document.setVisible(args[0], false, error);
  });
  addWord("show", [this, usage](Args args, std::string& error) {
    if (args.size() != 1) return usage(error, "show NAME");
    return m_document.setVisible(args[0], true, error);
  });
  addWord("set-material", [this, usage](Args args, std::string& error) {
    if (args.size() != 2) return usage(error, "set-material NAME MATERIAL");
    return m_document.setMaterial(args[0], args[1], error);
  });
  addWord("layer-visible", [this, usage](Args args, std::string& error) {
    bool on = false;
    if (args.size() != 2 || !parseSwitch(args[1], on)) return usage(error, "layer-visible PATH on|off");
    return m_document.setLayerVisible(args[0], on, error);
  });
  addWord("material-color", [this, usage](Args args, std::string& error) {
    if (args.size() != 2) return usage(error, "material-color MATERIAL #RRGGBB");
    return m_document.setMaterialColor(args[0], args[1], error);
  });
  addWord("layer-of", [this, usage](Args args, std::string& error) {
    if (args.size() != 2) return usage(error, "layer-of NAME PATH");
    return m_document.setLayerOf(args[0], args[1], error);
  });
  addWord("rename", [this, usage](Args args, std::string& error) {
    if (args.size() != 2) return usage(error, "rename NAME NEWNAME");
    return m_document.rename(args[0], args[1], error);
  });
  addWord("copy", [this, usage](Args args, std::string& error) {
    std::vector<double> d;
    if (args.size() != 5) return usage(error, "copy NAME NEWNAME DX DY DZ");
    if (!parseNumbers({args.begin() + 2, args.end()}, d, error)) return false;
    return m_document.copy(args[0], args[1], d[0], d[1], d[2], error);
  });
  addWord("block-move", [this, usage](Args args, std::string& error) {
    std::vector<double> d;
    if (args.size() != 5) return usage(error, "block-move BLOCK OBJECT DX DY DZ");
    if (!parseNumbers({args.begin() + 2, args.end()}, d, error)) return false;
    return m_document.blockMove(args[0], args[1], d[0], d[1], d[2], error);
  });
  addWord("light", [this, usage](Args args, std::string& error) {
    bool on = false;
    if (args.size() != 2 || !parseSwitch(args[1], on)) return usage(error, "light NAME on|off");
    return m_document.setLightOn(args[0], on, error);
  });
  addWord("purge", [this, usage](Args args, std::string& error) {
    if (args.size() != 1) return usage(error, "purge NAME");
    return m_document.purge(args[0], error);
  });
  addWord("update-mesh", [this, usage](Args args, std::string& error) {
    if (args.size() != 1) return usage(error, "update-mesh NAME");
    return m_document.updateMesh(args[0], error);
  });
  addWord("mapping-scale", [this, usage](Args args, std::string& error) {
    double factor = 0;
    if (args.size() != 2 || !parseNumber(args[1], factor)) return usage(error, "mapping-scale MAPPING FACTOR");
    return m_document.scaleMapping(args[0], factor, error);
  });
  addWord("sleep", [usage](Args args, std::string& error) {
    int ms = 0;
    if (args.size() != 1 || !parseCount(args[0], ms)) return usage(error, "sleep MS");
    // Uses parseCount, so a negative or fractional time is a usage error.
    sleepPumping(std::chrono::milliseconds(ms));
    return true;
  });
  addWord("unload", [this, usage](Args args, std::string& error) {
    if (!args.empty()) return usage(error, "unload");
    if (!m_plugIn.loaded()) {
      error = "unload: the plug-in is not loaded";
      return false;
    }
    // The dialog hooks belong to the toolkit the plug-in started; they go before it does.
    wxdriver::uninstall();
    m_plugIn.unload();
    return true;
  });
  addWord("renderer-scene", [usage](Args args, std::string& error) {
    if (args.size() != 1) return usage(error, "renderer-scene FILE");
    return writeRendererScene(args[0], error);
  });
  addWord("view", [this, usage](Args args, std::string& error) {
    std::vector<double> v;
    if (args.size() != 6) return usage(error, "view LX LY LZ TX TY TZ");
    // All six arguments are numbers and are passed in the order the usage line gives them.
    if (!parseNumbers(args, v, error)) return false;
    return m_document.setCamera(v[0], v[1], v[2], v[3], v[4], v[5], error);
  });
  addWord("save-as", [this, usage](Args args, std::string& error) {
    if (args.size() != 1) return usage(error, "save-as PATH");
    return m_document.saveAs(args[0], error);
  });
  addWord("close", [this, usage](Args args, std::string& error) {
    if (!args.empty()) return usage(error, "close");
    return m_document.close(error);
  });
  addWord("list", [this, usage](Args args, std::string& error) {
    if (!args.empty()) return usage(error, "list");
    std::ostringstream out;
    // The listing is gathered in a string stream first, so nothing reaches standard output when
    // list fails.
    if (!m_document.list(out, error)) return false;
    const std::string text = out.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return true;
  });
}

// Assignment replaces an earlier word of the same name; because runWords looks in m_words first, a
// host word hides a plug-in command of that name.
void HostProgram::addWord(const std::string& name, Word word) { m_words[name] = std::move(word); }

void HostProgram::forgetWaitingWords() {
  m_pumpWords.clear();
  wxdriver::clearWaitDialogActions();
}

bool HostProgram::idle(int cycles) {
  using ModuleIdle = BOOL (*)(LONG);
  // The entry is looked up on each call, so a module already unloaded by the unload word is not
  // asked; without a module or without that export, only runIdle is called.
  auto moduleIdle = m_plugIn.module()
                        ? reinterpret_cast<ModuleIdle>(GetProcAddress(m_plugIn.module(), "MfcModuleOnIdle"))
                        : nullptr;
  // Each cycle as the host's message loop runs it: due timers through the pump, the idle
  // notification, then the MFC module's own idle time.
  for (int i = 0; i < cycles; ++i) {
    // The cycle index is passed along, starting at 0.
    rhino_standin::runIdle(i);
    if (moduleIdle) moduleIdle(i);
  }
  return true;
}

bool HostProgram::runCommand(const std::string& name, std::string& error) {
  CRhinoCommand* command = rhino_standin::findCommand(rhino_standin::fromUtf8(name));
  if (command == nullptr) {
    error = "Unknown command: " + name;
    return false;
  }
  // The echoed name is the command's EnglishCommandName, not the text as typed.
  hostLine("Command: " + rhino_standin::toUtf8(command->EnglishCommandName()));
  rhino_standin::runCommand(*command, m_document.document());
  return true;
}

bool HostProgram::runLine(const std::string& line, std::string& error) { return runWords(splitWords(line), error); }

bool HostProgram::runWords(const std::vector<std::string>& words, std::string& error) {
  // An empty or comment-only line succeeds with nothing run.
  if (words.empty()) return true;
  if (auto it = m_words.find(words[0]); it != m_words.end())
    return it->second(std::vector<std::string>(words.begin() + 1, words.end()), error);
  if (words.size() > 1) {
    error = "Unknown command: " + words[0];
    return false;
  }
  return runCommand(words[0], error);
}

bool HostProgram::runScript(const std::string& text, bool splitSemicolons, std::string& error) {
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // Semicolons are found before splitWords sees the text, so a ';' inside quotes or after a '#'
    // still splits: with -c "mark a # b; idle 2" the comment ends at the semicolon and idle 2
    // runs.
    if (splitSemicolons) {
      std::size_t start = 0;
      for (;;) {
        const std::size_t semi = line.find(';', start);
        // A trailing ';' leaves an empty last piece, which runWords accepts.
        if (!runLine(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start), error))
          return false;
        if (semi == std::string::npos) break;
        start = semi + 1;
      }
    } else if (!runLine(line, error)) {
      return false;
    }
  }
  return true;
}

bool HostProgram::runStream(std::istream& in, std::string& error) {
  std::string line;
  // Lines run as they are read, so piped input runs step by step; the first failing line stops the
  // stream.
  while (std::getline(in, line))
    if (!runLine(line, error)) return false;
  return true;
}
