// Every window-test program, run without a display, fails: none reports its tests as skipped
// (CTest counts a skipped test as no failure, so the run would pass having tested nothing).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testFolder.h"

extern char** environ;

namespace {

std::vector<std::string> windowPrograms() {
  std::vector<std::string> programs;
  std::stringstream list(WINDOW_TEST_PROGRAMS);
  for (std::string path; std::getline(list, path, '|');)
    if (!path.empty()) programs.push_back(path);
  return programs;
}

struct ProgramRun {
  int status = -1;
  std::string output;
};

// The program with this environment minus every way to reach a display.
ProgramRun runWithoutDisplay(const std::string& program, const std::filesystem::path& outputFile) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY=") || text.starts_with("GDK_BACKEND="))
      continue;
    environment.push_back(text);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  ProgramRun run;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.output = "cannot start: " + std::string(std::strerror(spawned));
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(outputFile);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

TEST(WindowTestsWithoutADisplay, EveryProgramFailsAndNoneSkips) {
  const auto folder = test_support::privateTempFolder("window-tests-without-display");
  std::filesystem::create_directories(folder);
  const auto programs = windowPrograms();
  ASSERT_FALSE(programs.empty());
  for (const std::string& program : programs) {
    const ProgramRun run = runWithoutDisplay(program, folder / "output.txt");
    EXPECT_NE(run.status, 0) << program << " passed without a display:\n" << run.output;
    // What the discovered tests take for a skip (GoogleTest's discovery sets this pattern).
    EXPECT_EQ(run.output.find("[  SKIPPED ]"), std::string::npos) << program << ":\n" << run.output;
    EXPECT_NE(run.output.find("window tests: no display is set"), std::string::npos) << program << ":\n" << run.output;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
