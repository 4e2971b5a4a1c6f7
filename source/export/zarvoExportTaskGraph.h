// The archive export's task graph on oneTBB's flow graph. A task runs once all the tasks that
// precede it have run; tasks with no order between them may run at the same time. A module (one
// layer node's own graph run as a single step of its parent's graph) is wired in place: its entry
// follows the parent's step before it, and the parent's step after it follows its exit, so the
// module's tasks run between the two and nowhere else.
#pragma once

#include <oneapi/tbb/flow_graph.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>

class ZarvoExportTaskGraph {
 public:
  using Node = tbb::flow::continue_node<tbb::flow::continue_msg>;

  // A handle to one task of the graph; the graph owns the task.
  class Task {
   public:
    Task() = default;
    explicit operator bool() const { return m_node != nullptr; }
    // This task runs before `next`.
    Task& precede(Task next);

   private:
    friend class ZarvoExportTaskGraph;
    explicit Task(Node* node) : m_node(node) {}
    Node* m_node = nullptr;
  };

  class Run;

  ZarvoExportTaskGraph();
  ~ZarvoExportTaskGraph();
  ZarvoExportTaskGraph(const ZarvoExportTaskGraph&) = delete;
  ZarvoExportTaskGraph& operator=(const ZarvoExportTaskGraph&) = delete;

  // Adds a task; the graph is built completely before it runs.
  Task emplace(std::function<void()> body);
  // Adds a task that does nothing but join and order others.
  Task placeholder();

  // Runs the graph once from `entry` on a pool of `workers` threads, in the background.
  std::unique_ptr<Run> run(Task entry, int workers);

 private:
  tbb::flow::graph m_graph;
  std::deque<std::unique_ptr<Node>> m_nodes;
  bool m_ran = false;
};

namespace exportgraph {

// The order oneTBB keeps between tasks lives in its scheduler, which a ThreadSanitizer build of
// this code cannot see into. In such a build every task starts and ends with an acquire-release
// step on one atomic, so what one task did is visibly ordered before the tasks that follow it;
// elsewhere these do nothing.
void publishTaskStart();
void publishTaskEnd();

}  // namespace exportgraph

// The run's future: polled with a timed wait from the thread that started it, so that thread can
// keep its messages moving while the pool works.
class ZarvoExportTaskGraph::Run {
 public:
  Run(tbb::flow::graph& graph, Node& entry, int workers);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // True when the run has ended (all tasks done, skipped after a cancel, or failed).
  bool waitFor(std::chrono::milliseconds limit);
  // Tasks that have not started are skipped; running ones finish.
  void cancel();
  bool cancelRequested() const { return m_cancelRequested.load(); }
  // Waits for the end; rethrows the first exception a task threw (which cancelled the rest).
  void get();

 private:
  tbb::flow::graph& m_graph;
  tbb::task_arena m_pool;
  std::future<void> m_done;
  std::atomic<bool> m_cancelRequested{false};
  bool m_consumed = false;
};
