#include "dialogTestSupport.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/window.h>

#include <algorithm>
#include <filesystem>

#include "win32/standin.h"
#include "windowTestStart.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace dialog_test {
namespace {

// wx runs inside the test program as it runs inside the plug-in: started by the module's MFC
// application, fed through every message loop of the UI thread.
class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    window_test::startToolkitOrExit([] { return DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr) != FALSE; },
                                    [] { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); });
    wxInitAllImageHandlers();
  }
  void TearDown() override { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

std::vector<std::string> gAsserts;
wxAssertHandler_t gPreviousAssertHandler = nullptr;

}  // namespace

ModalHookScope::ModalHookScope(std::function<void(HWND, bool)> hook) {
  win32_standin::setModalDialogHook(std::move(hook));
}
ModalHookScope::~ModalHookScope() { win32_standin::setModalDialogHook(nullptr); }

bool pumpToolkitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  // Sleeps in the toolkit's own loop until something happens there (an event, a due timer); the
  // limit only ends a wait for a scenario that is already broken.
  bool expired = false;
  const guint deadline = g_timeout_add_seconds(
      static_cast<guint>(limit.count()),
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(G_SOURCE_REMOVE);
      },
      &expired);
  while (!done() && !expired) {
    g_main_context_iteration(nullptr, TRUE);
    if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
  }
  if (!expired) g_source_remove(deadline);
  const bool met = done();
  if (!met) ADD_FAILURE() << "the toolkit never got there within " << limit.count() << " s";
  return met;
}

bool letToolkitDraw(wxWindow* window) {
  // The window is drawn once more after the request: the toolkit has shown and laid it out by then.
  GtkWidget* widget = window->GetHandle();
  bool drawn = false;
  const gulong handler = g_signal_connect_after(
      widget, "draw",
      G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(FALSE);
      }),
      &drawn);
  window->Refresh();
  gtk_widget_queue_draw(widget);
  const bool met = pumpToolkitUntil([&] { return drawn; });
  g_signal_handler_disconnect(widget, handler);
  return met;
}

std::string writeScreenshot(wxWindow* window, const std::string& name) {
  const std::filesystem::path folder = DIALOG_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (name + ".png")).string();
  // The window's widgets draw themselves into an image, as they would draw on the display; what
  // the display shows at the moment (a window not painted yet) does not matter.
  GtkWidget* widget = window->GetHandle();
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  EXPECT_GT(width, 1);
  EXPECT_GT(height, 1);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* context = cairo_create(surface);
  gtk_widget_draw(widget, context);
  cairo_destroy(context);
  EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
  cairo_surface_destroy(surface);
  return path;
}

AssertRecorder::AssertRecorder() {
  gAsserts.clear();
  gPreviousAssertHandler = wxSetAssertHandler(
      [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
        gAsserts.push_back((func + ": " + cond + " " + msg).utf8_string());
      });
}
AssertRecorder::~AssertRecorder() { wxSetAssertHandler(gPreviousAssertHandler); }
std::vector<std::string> AssertRecorder::messages() const { return gAsserts; }

void Timeline::record(const std::string& event) {
  {
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
  }
  m_changed.notify_all();
}

bool Timeline::waitFor(const std::string& event, std::chrono::seconds limit) {
  std::unique_lock lock(m_mutex);
  const bool seen = m_changed.wait_for(lock, limit, [&] {
    return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
  });
  if (!seen) ADD_FAILURE() << "never happened: " << event;
  return seen;
}

bool Timeline::happened(const std::string& event) const {
  std::lock_guard lock(m_mutex);
  return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
}

std::vector<std::string> Timeline::events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

}  // namespace dialog_test
