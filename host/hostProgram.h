#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hostDocument.h"
#include "pluginLoader.h"

// The host's command interpreter: plug-in commands by English name and the host's own words
// (scripted answers for the host's boxes, idle time, and the edits of the open document). A
// command's line is echoed on standard output the way the host's command line shows it.
class HostProgram {
 public:
  using Word = std::function<bool(const std::vector<std::string>& args, std::string& error)>;

  HostProgram();
  ~HostProgram();
  HostProgram(const HostProgram&) = delete;
  HostProgram& operator=(const HostProgram&) = delete;

  LoadedPlugIn& plugIn() { return m_plugIn; }
  // The document commands run on and the edit words change.
  HostDocument& document() { return m_document; }

  // Runs one script line; false (with the reason in `error`) stops the script.
  bool runLine(const std::string& line, std::string& error);
  // Runs a whole script: lines split on line feeds, and on ";" when `splitSemicolons`.
  bool runScript(const std::string& text, bool splitSemicolons, std::string& error);
  bool runStream(std::istream& in, std::string& error);

  void addWord(const std::string& name, Word word);
  // Drops the words still waiting for a meter's pump or a busy dialog (`at-pump`, `in-busy`).
  void forgetWaitingWords();

 private:
  bool runCommand(const std::string& name, std::string& error);
  bool runWords(const std::vector<std::string>& words, std::string& error);
  bool idle(int cycles);

  void addDocumentWords();
  void addWordsForRunningWork();
  // Whether `words` name a word or a plug-in command this program can run; the reason otherwise.
  bool knowsWords(const std::vector<std::string>& words, std::string& error) const;
  // Runs a word that was put off until running work reached it; its failure is printed, since no
  // script line is waiting for it.
  void runPutOff(const char* when, const std::vector<std::string>& words);
  // Counts the message pumps of a running meter for the words waiting for them.
  void onPump();

  // A word waiting for the meter's message pumps: it runs at the `pumpsLeft`-th from now.
  struct PumpWord {
    int pumpsLeft = 0;
    std::vector<std::string> words;
  };

  // The document outlives the plug-in's unload: watchers may still hold it while they go.
  HostDocument m_document;
  LoadedPlugIn m_plugIn;
  std::map<std::string, Word> m_words;
  std::vector<PumpWord> m_pumpWords;
  // The thread the script runs on: the only one whose pumps are the host's message loop.
  std::thread::id m_uiThread;
};

// Splits a line into words; double quotes group words with blanks, "#" outside quotes starts a
// comment, except where a word is a colour ("#RRGGBB").
std::vector<std::string> splitWords(const std::string& line);
