#include "hostProgram.h"

#include <charconv>
#include <cstdio>
#include <istream>
#include <sstream>

#include "rhino/sdk.h"

namespace {

void hostLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool parseCount(const std::string& text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string current;
  bool quoted = false, inWord = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') quoted = false;
      else current.push_back(c);
      continue;
    }
    if (c == '#') break;
    if (c == '"') {
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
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

HostProgram::HostProgram() {
  addWord("idle", [this](const std::vector<std::string>& args, std::string& error) {
    int cycles = 1;
    if (args.size() > 1 || (args.size() == 1 && !parseCount(args[0], cycles))) {
      error = "idle takes one count, as in \"idle 3\"";
      return false;
    }
    return idle(cycles);
  });
}

void HostProgram::addWord(const std::string& name, Word word) { m_words[name] = std::move(word); }

bool HostProgram::idle(int cycles) {
  using ModuleIdle = BOOL (*)(LONG);
  auto moduleIdle = m_plugIn.module()
                        ? reinterpret_cast<ModuleIdle>(GetProcAddress(m_plugIn.module(), "MfcModuleOnIdle"))
                        : nullptr;
  for (int i = 0; i < cycles; ++i) {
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
  hostLine("Command: " + rhino_standin::toUtf8(command->EnglishCommandName()));
  CRhinoCommandContext context;
  command->RunCommand(context);
  return true;
}

bool HostProgram::runLine(const std::string& line, std::string& error) {
  const std::vector<std::string> words = splitWords(line);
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
    if (splitSemicolons) {
      std::size_t start = 0;
      for (;;) {
        const std::size_t semi = line.find(';', start);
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
  while (std::getline(in, line))
    if (!runLine(line, error)) return false;
  return true;
}
