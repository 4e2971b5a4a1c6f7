#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "SessionScene.h"
#include "StandinConfig.h"
#include "ZarvoPluginStandin.h"
#include "standin/trace.h"

namespace zarvo::standin {

// Everything the stand-in renderer remembers, owned by one object under one lock: the archive
// export drives several sessions from worker threads at once, and the busy poll runs on a
// worker while the UI thread waits.
class StandinState {
public:
    static StandinState& instance();

    std::mutex mutex;

    // All below are guarded by `mutex`.
    const StandinConfig& config();
    void setConfig(StandinConfig config);

    ZarvoSessionHandle createSession();
    // 0 for null, -1 for unknown or destroyed; `why` says which.
    int resolve(ZarvoSessionHandle handle, std::string& why) const;
    SessionScene* scene(int number);
    // The session's mesh arrays go to `released` (when given), to be freed outside the lock.
    void destroySession(ZarvoSessionHandle handle, std::vector<SessionScene::MeshData>* released = nullptr);
    std::vector<int> sessionNumbers() const;

    // The busy period that follows a send.
    void startBusy(int number);
    bool busy(int number);

    long long countCall(const std::string& fn);
    // The first fault rule that takes this call; counts it as fired.
    const FaultRule* matchFault(const std::string& fn, long long call, int session);

    RendererState renderer;

    // Back to the state of a fresh load. Throws std::invalid_argument, with the file and the
    // field, when the configuration file is bad; the next SDK call then stops the run.
    void reset();

protected:
    StandinState();

private:
    void loadConfigIfNeeded();

    struct Busy {
        long long polls = 0;
        std::chrono::steady_clock::time_point until{};
    };

    bool configLoaded_ = false;
    StandinConfig config_;
    // Handles carry a generation so a handle from before a reset never names a new session.
    std::uintptr_t generation_ = 1;
    int nextSession_ = 1;
    std::map<std::uintptr_t, int> live_;
    std::set<std::uintptr_t> destroyed_;
    std::map<int, std::unique_ptr<SessionScene>> scenes_;
    std::map<int, Busy> busy_;
    std::map<std::string, long long> callCounts_;
    std::vector<long long> faultFired_;
};

// One SDK call in progress: holds the state lock, resolves the session, collects the trace line
// and applies scripted results and faults.
class StandinCall {
public:
    explicit StandinCall(const char* fn);
    StandinCall(const char* fn, ZarvoSessionHandle session);

    StandinState& state() { return state_; }
    const StandinConfig& config() { return state_.config(); }
    trace::Event& event() { return event_; }
    json::Fields& args() { return event_.args; }
    json::Fields& out() { return event_.out; }
    void warn(std::string text) { event_.warnings.push_back(std::move(text)); }

    // The session's scene; null when the handle was null, unknown or destroyed.
    SessionScene* scene() { return scene_; }
    int sessionNumber() const { return sessionNumber_; }

    // Text arguments: written to args and returned as UTF-8; a null pointer is reported and
    // read as an empty text.
    std::string wideArg(const char* name, const wchar_t* text);
    std::string narrowArg(const char* name, const char* text);
    // Arrays read in full (matrix, camera, values) and mesh buffers (digest or full by the
    // configuration); exactly `count` values are read.
    void floatsArg(const char* name, const float* values, std::size_t count);
    void meshArg(const char* name, const float* values, std::size_t count);
    void meshArg(const char* name, const std::int32_t* values, std::size_t count);
    // A float argument; like the arrays above, a NaN or an infinity is written to `warn`: no
    // renderer can place or shade with one.
    void realArg(const char* name, float value);

    // Throws as a fault asks, after writing the call's line.
    void throwIfFaulted();
    bool skipWrite() const { return fault_ && fault_->skipWrite; }
    // What a fault puts in place of the call's out-values.
    std::optional<std::string> outText() const;
    std::optional<long long> outInteger(const char* name) const;

    // Runs `work` without the stand-in's lock: for slow work that touches only this call's own
    // session (formatting and writing a product file), so calls on other sessions, from other
    // worker threads, need not queue behind it. The lock is taken again before it returns.
    template <class Work>
    auto unlocked(Work&& work)
    {
        lock_.unlock();
        struct Relock {
            std::unique_lock<std::mutex>& lock;
            ~Relock() { lock.lock(); }
        } relock{lock_};
        return work();
    }

    // Applies scripted results and fault overrides to the simulated result, writes the line.
    long long finish(long long simulated);
    bool finishBool(bool simulated);

private:
    std::optional<nlohmann::json> scriptedResult() const;
    void warnNonFinite(const char* name, const float* values, std::size_t count);

    StandinState& state_;
    std::unique_lock<std::mutex> lock_;
    trace::Event event_;
    long long callNumber_ = 0;
    int sessionNumber_ = 0;
    SessionScene* scene_ = nullptr;
    const FaultRule* fault_ = nullptr;
};

} // namespace zarvo::standin
