#include "export/zarvoExportTaskGraph.h"

#include <utility>

namespace exportgraph {

#if defined(__SANITIZE_THREAD__)
namespace {
std::atomic<unsigned long> gTaskOrder{0};
}
void publishTaskStart() { gTaskOrder.fetch_add(1, std::memory_order_acq_rel); }
void publishTaskEnd() { gTaskOrder.fetch_add(1, std::memory_order_acq_rel); }
#else
void publishTaskStart() {}
void publishTaskEnd() {}
#endif

}  // namespace exportgraph

ZarvoExportTaskGraph::Task& ZarvoExportTaskGraph::Task::precede(Task next) {
  tbb::flow::make_edge(*m_node, *next.m_node);
  return *this;
}

ZarvoExportTaskGraph::ZarvoExportTaskGraph() = default;

ZarvoExportTaskGraph::~ZarvoExportTaskGraph() {
  // Nothing of a run may still touch the nodes when they go.
  m_graph.wait_for_all();
  m_nodes.clear();
}

ZarvoExportTaskGraph::Task ZarvoExportTaskGraph::emplace(std::function<void()> body) {
  m_nodes.push_back(std::make_unique<Node>(m_graph, [body = std::move(body)](const tbb::flow::continue_msg&) {
    exportgraph::publishTaskStart();
    struct End {
      ~End() { exportgraph::publishTaskEnd(); }
    } end;
    body();
    return tbb::flow::continue_msg();
  }));
  return Task(m_nodes.back().get());
}

ZarvoExportTaskGraph::Task ZarvoExportTaskGraph::placeholder() {
  return emplace([] {});
}

std::unique_ptr<ZarvoExportTaskGraph::Run> ZarvoExportTaskGraph::run(Task entry, int workers) {
  // One run per graph: a continue node fires once per message from each predecessor.
  if (m_ran || !entry) return nullptr;
  m_ran = true;
  return std::make_unique<Run>(m_graph, *entry.m_node, workers);
}

ZarvoExportTaskGraph::Run::Run(tbb::flow::graph& graph, Node& entry, int workers)
    : m_graph(graph), m_pool(workers < 1 ? 1 : workers) {
  // The waiting thread is one of the pool's threads: it takes the first slot and works too.
  m_done = std::async(std::launch::async, [this, &entry] {
    m_pool.execute([this, &entry] {
      // Moves the graph into this pool; it was built on the caller's thread.
      m_graph.reset();
      // What the caller built is visible to the first task.
      exportgraph::publishTaskEnd();
      if (!m_cancelRequested.load()) entry.try_put(tbb::flow::continue_msg());
      m_graph.wait_for_all();
      exportgraph::publishTaskStart();
    });
  });
}

ZarvoExportTaskGraph::Run::~Run() {
  if (m_done.valid()) {
    if (m_done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) cancel();
    m_done.wait();
  }
}

bool ZarvoExportTaskGraph::Run::waitFor(std::chrono::milliseconds limit) {
  if (m_consumed) return true;
  return m_done.wait_for(limit) == std::future_status::ready;
}

void ZarvoExportTaskGraph::Run::cancel() {
  m_cancelRequested.store(true);
  m_graph.cancel();
}

void ZarvoExportTaskGraph::Run::get() {
  if (m_consumed) return;
  m_consumed = true;
  m_done.get();
}
