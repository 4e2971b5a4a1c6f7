#include "StandinState.h"

#include "standin/noDestructor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <fmt/format.h>

namespace zarvo::standin {
namespace {

// The plug-in may still call the SDK from its own static destructors at process exit, so the
// state outlives every other static object by never being destroyed.
using ::standin::NoDestructor;

// A configuration file that does not read, parse or check ends the process: going on with the
// defaults would test the happy path while the tester believes a fault is injected.
[[noreturn]] void stopRun(const std::string& why)
{
    // std::_Exit runs no atexit handlers or static destructors and need not flush stdio, so
    // everything already buffered is flushed first, then the message, keeping the reason last in
    // the output.
    std::fflush(nullptr);
    fmt::print(stderr, "ZarvoPlugin stand-in: bad configuration (ZARVO_STANDIN_CONFIG): {}\n", why);
    std::fflush(stderr);
    std::_Exit(kExitBadConfiguration);
}

// Turns a scripted result into the integer an SDK call returns: true is 1, false is 0, an integer
// is kept, and anything else (a float such as 2.5, a string, null) becomes 0.
long long resultValue(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer())
        return value.get<long long>();
    return 0;
}

} // namespace

// NoDestructor needs a public default constructor; the state is still only reached through
// instance().
struct StandinStateHolder : StandinState {
    StandinStateHolder() = default;
};

StandinState& StandinState::instance()
{
    // Built on first use, which the load-time check below makes happen when the library loads; the
    // language runs this construction once even when threads race for it.
    static NoDestructor<StandinStateHolder> state;
    return state.get();
}

StandinState::StandinState() = default;

namespace {
// The configuration is checked when the library is loaded, so a bad file stops the run before the
// plug-in does anything, even when no SDK call would come.
[[maybe_unused]] const bool gConfigurationChecked = [] {
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    // config() reads the file through loadConfigIfNeeded, which ends the process on a bad file.
    state.config();
    return true;
}();
} // namespace

void StandinState::loadConfigIfNeeded()
{
    // Only the first call reads the file; later calls return at once.
    if (configLoaded_)
        return;
    try {
        config_ = StandinConfig::initial();
    } catch (const std::invalid_argument& e) {
        // Only std::invalid_argument stops the run here; any other exception leaves configLoaded_
        // false and reaches the caller.
        stopRun(e.what());
    }
    // One fire counter per fault rule, indexed like config_.faults; matchFault relies on the two
    // having the same size.
    faultFired_.assign(config_.faults.size(), 0);
    configLoaded_ = true;
}

const StandinConfig& StandinState::config()
{
    loadConfigIfNeeded();
    return config_;
}

void StandinState::setConfig(StandinConfig config)
{
    // Loading first sets configLoaded_, so a later config() does not replace the given
    // configuration with the file's.
    loadConfigIfNeeded();
    config_ = std::move(config);
    // Fire counts start over, so each rule's times limit counts from this configuration.
    faultFired_.assign(config_.faults.size(), 0);
}

ZarvoSessionHandle StandinState::createSession()
{
    // Numbers start at 1 and only grow until reset, so resolve's 0 (null) and -1 (unknown) never
    // name a session.
    const int number = nextSession_++;
    // Generation in the upper bits, number from bit 4 and bit 3 set, so a handle is never null:
    // generation 1 and session 2 give 0x100000028.
    const std::uintptr_t token = (generation_ << 32) | (static_cast<std::uintptr_t>(number) << 4) | 0x8;
    live_.emplace(token, number);
    auto scene = std::make_unique<SessionScene>(number);
    // The scene takes keepMeshes as it is now; a later setConfig does not change sessions already
    // open.
    scene->setKeepMeshes(config().keepMeshes);
    scenes_.emplace(number, std::move(scene));
    return reinterpret_cast<ZarvoSessionHandle>(token);
}

int StandinState::resolve(ZarvoSessionHandle handle, std::string& why) const
{
    if (!handle) {
        why = "a null session";
        return 0;
    }
    const auto token = reinterpret_cast<std::uintptr_t>(handle);
    if (auto found = live_.find(token); found != live_.end())
        return found->second;
    // A token in destroyed_ was issued and destroyed in this generation; reset clears both sets,
    // so older handles read as unknown.
    why = destroyed_.count(token) ? "a destroyed session" : "an unknown session";
    return -1;
}

SessionScene* StandinState::scene(int number)
{
    auto found = scenes_.find(number);
    return found == scenes_.end() ? nullptr : found->second.get();
}

void StandinState::destroySession(ZarvoSessionHandle handle, std::vector<SessionScene::MeshData>* released)
{
    const auto token = reinterpret_cast<std::uintptr_t>(handle);
    auto found = live_.find(token);
    // An unknown or already destroyed handle is ignored.
    if (found == live_.end())
        return;
    // The scene stays in scenes_ after this, so sessionNumbers still lists it; only its handle
    // stops resolving.
    if (SessionScene* s = scene(found->second))
        s->markDestroyed(released);
    busy_.erase(found->second);
    live_.erase(found);
    // Moving the token to destroyed_ lets a later call on it be reported as a destroyed session.
    destroyed_.insert(token);
}

std::vector<int> StandinState::sessionNumbers() const
{
    std::vector<int> numbers;
    for (const auto& [number, scene] : scenes_)
        numbers.push_back(number);
    return numbers;
}

void StandinState::startBusy(int number)
{
    // A second send restarts both the poll budget and the deadline for that session.
    Busy& b = busy_[number];
    b.polls = config().busyPolls;
    b.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(config().busyMs);
}

bool StandinState::busy(int number)
{
    auto found = busy_.find(number);
    if (found == busy_.end())
        return false;
    // Polls are spent first, one per call; after them the session is busy only until the deadline
    // set by startBusy. With busyPolls 2 and busyMs 0 the first two polls report busy and the
    // third does not.
    if (found->second.polls > 0) {
        --found->second.polls;
        return true;
    }
    return std::chrono::steady_clock::now() < found->second.until;
}

long long StandinState::countCall(const std::string& fn)
{
    // A function's first call gets 1; matchFault and the scripted results use this number, and
    // reset starts it over.
    return ++callCounts_[fn];
}

const FaultRule* StandinState::matchFault(const std::string& fn, long long call, int session)
{
    const auto& faults = config().faults;
    // Rules are tried in configuration order and the first that fits wins; unset call, session and
    // times fields match anything.
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const FaultRule& rule = faults[i];
        if (rule.fn != fn)
            continue;
        if (rule.call && *rule.call != call)
            continue;
        if (rule.session && *rule.session != session)
            continue;
        // A rule with times 2 takes the first two fitting calls; the third falls through to later
        // rules.
        if (rule.times && faultFired_[i] >= *rule.times)
            continue;
        ++faultFired_[i];
        return &rule;
    }
    return nullptr;
}

void StandinState::reset()
{
    // Cleared first so that if initial() throws, the next config() reads the file again and stops
    // the run there.
    configLoaded_ = false;
    // Old handles carry the previous generation and so never resolve to a new session.
    ++generation_;
    nextSession_ = 1;
    live_.clear();
    destroyed_.clear();
    scenes_.clear();
    busy_.clear();
    callCounts_.clear();
    renderer = RendererState{};
    config_ = StandinConfig::initial();
    faultFired_.assign(config_.faults.size(), 0);
    configLoaded_ = true;
}

StandinCall::StandinCall(const char* fn) : state_(StandinState::instance()), lock_(state_.mutex)
{
    event_.lib = "ZarvoPlugin";
    event_.fn = fn;
    callNumber_ = state_.countCall(event_.fn);
    // Calls without a session match with session 0, so a rule naming a session never takes them.
    fault_ = state_.matchFault(event_.fn, callNumber_, 0);
}

StandinCall::StandinCall(const char* fn, ZarvoSessionHandle session)
    : state_(StandinState::instance()), lock_(state_.mutex)
{
    event_.lib = "ZarvoPlugin";
    event_.fn = fn;
    std::string why;
    sessionNumber_ = state_.resolve(session, why);
    event_.session = sessionNumber_;
    // For null, unknown or destroyed handles scene_ stays null, yet the call is still counted and
    // checked for faults.
    if (sessionNumber_ > 0)
        scene_ = state_.scene(sessionNumber_);
    else
        warn(fmt::format("{} called on {}", event_.fn, why));
    callNumber_ = state_.countCall(event_.fn);
    fault_ = state_.matchFault(event_.fn, callNumber_, sessionNumber_);
}

std::string StandinCall::wideArg(const char* name, const wchar_t* text)
{
    args().wide(name, text);
    if (!text) {
        warn(fmt::format("{} is null", name));
        // A null text reads as empty; only the warning tells it apart from an empty string.
        return {};
    }
    return json::toUtf8(text);
}

std::string StandinCall::narrowArg(const char* name, const char* text)
{
    args().narrow(name, text);
    if (!text) {
        warn(fmt::format("{} is null", name));
        return {};
    }
    return json::sanitizeUtf8(text);
}

void StandinCall::floatsArg(const char* name, const float* values, std::size_t count)
{
    if (!values) {
        args().null(name);
        warn(fmt::format("{} is null", name));
        return;
    }
    // Exactly count values go into the trace, then each is checked for NaN and infinity.
    args().raw(name, json::array(values, count));
    warnNonFinite(name, values, count);
}

void StandinCall::realArg(const char* name, float value)
{
    args().real(name, value);
    warnNonFinite(name, &value, 1);
}

void StandinCall::warnNonFinite(const char* name, const float* values, std::size_t count)
{
    std::size_t bad = 0, first = 0;
    // Walking from the end leaves first at the lowest bad index: for {1, NaN, -inf} bad is 2,
    // first is 1 and the text is NaN.
    for (std::size_t i = count; i-- > 0;) {
        if (!std::isfinite(values[i])) {
            ++bad;
            first = i;
        }
    }
    if (bad == 0)
        return;
    const float value = values[first];
    const char* text = std::isnan(value) ? "NaN" : value < 0 ? "-Infinity" : "Infinity";
    if (count == 1)
        warn(fmt::format("{} is {}", name, text));
    else
        warn(fmt::format("{} holds {} non-finite value{}, the first {} at {}", name, bad, bad == 1 ? "" : "s", text,
                         first));
}

void StandinCall::meshArg(const char* name, const float* values, std::size_t count)
{
    // A null array is only reported when values were expected; null with count 0 goes on as an
    // empty array.
    if (!values && count > 0) {
        args().null(name);
        warn(fmt::format("{} is null", name));
        return;
    }
    // With tracing off nothing is recorded and no non-finite warning is written.
    if (!trace::enabled()) {
        // Still touch the whole array, so a short buffer is caught with tracing off too.
        volatile auto last = count > 0 ? values[count - 1] : decltype(values[0]){};
        (void)last;
        return;
    }
    // fullArrays chooses the whole array over a digest; either way every value passes the
    // non-finite check.
    args().raw(name, config().fullArrays ? json::array(values, count) : json::digest(values, count));
    warnNonFinite(name, values, count);
}

void StandinCall::meshArg(const char* name, const std::int32_t* values, std::size_t count)
{
    if (!values && count > 0) {
        args().null(name);
        warn(fmt::format("{} is null", name));
        return;
    }
    if (!trace::enabled()) {
        // Still touch the whole array, so a short buffer is caught with tracing off too.
        volatile auto last = count > 0 ? values[count - 1] : decltype(values[0]){};
        (void)last;
        return;
    }
    args().raw(name, config().fullArrays ? json::array(values, count) : json::digest(values, count));
}

void StandinCall::throwIfFaulted()
{
    if (!fault_ || fault_->throwKind.empty())
        return;
    event_.threw(fault_->throwKind, fault_->what);
    // The line is recorded here because finish never runs for a call that throws.
    trace::record(event_);
    // Copied while locked: fault_ points into config_, which setConfig or reset on another thread
    // may replace once the lock is released.
    const std::string what = fault_->what;
    const bool standard = fault_->throwKind == "std";
    // Released by hand; the unique_lock then knows it no longer owns the mutex and does not unlock
    // again while unwinding.
    lock_.unlock();
    // throwKind std gives std::runtime_error, any other kind a NonStandardFault, both carrying the
    // rule's what.
    if (standard)
        throw std::runtime_error(what);
    throw NonStandardFault{what};
}

std::optional<std::string> StandinCall::outText() const
{
    // Only a string under text counts; otherwise the caller keeps its own value.
    if (!fault_ || !fault_->out || !fault_->out->contains("text") || !fault_->out->at("text").is_string())
        return std::nullopt;
    return fault_->out->at("text").get<std::string>();
}

std::optional<long long> StandinCall::outInteger(const char* name) const
{
    if (!fault_ || !fault_->out || !fault_->out->contains(name) || !fault_->out->at(name).is_number_integer())
        return std::nullopt;
    return fault_->out->at(name).get<long long>();
}

std::optional<nlohmann::json> StandinCall::scriptedResult() const
{
    if (fault_ && fault_->ret)
        return *fault_->ret;
    const auto& returns = state_.config().returns;
    auto found = returns.find(event_.fn);
    if (found == returns.end())
        return std::nullopt;
    const auto& results = found->second;
    // The call number picks the entry and the last one repeats: with returns [1, 0], call 1 gets 1
    // and calls 2 onwards get 0.
    const auto index = std::min<std::size_t>(static_cast<std::size_t>(callNumber_ - 1), results.size() - 1);
    return results[index];
}

long long StandinCall::finish(long long simulated)
{
    const auto scripted = scriptedResult();
    // A scripted value passes through resultValue, so true gives 1 and a float gives 0.
    const long long value = scripted ? resultValue(*scripted) : simulated;
    event_.returns(value);
    trace::record(event_);
    return value;
}

bool StandinCall::finishBool(bool simulated)
{
    const auto scripted = scriptedResult();
    const bool value = scripted ? resultValue(*scripted) != 0 : simulated;
    event_.returnsBool(value);
    trace::record(event_);
    return value;
}

} // namespace zarvo::standin
