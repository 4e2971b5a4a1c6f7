#pragma once

// The JSON Lines call trace written by the stand-in libraries. One line per call:
//
//   {"seq":1,"lib":"ZarvoPlugin","fn":"MaxEndNode","t":"ui","h":1,"args":{...},"ret":0,
//    "out":{...},"warn":[...],"exc":{...},"repeat":3}
//
// Members appear in exactly that order; empty args, out and warn are left out.
//
// Folding: a call whose line would equal the previous line in everything but seq (the busy
// poll asking again and again) gets no line of its own; the previous line's "repeat" counts how
// many calls it stands for (present only when above 1), and seq numbers lines, not calls.
// Nothing is held back: every call reaches the sinks when it is recorded. A folded call rewrites
// the previous line in place, in memory and in the file, where the new count only extends the
// line's end. When the file has grown since that line (another process appended), or the line
// was taken from memory, the call starts a new line instead.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/jsonText.h"

namespace standin::trace {

struct Event {
    std::string lib;
    std::string fn;
    // The session number: 1, 2, ... for live sessions, 0 for a null handle, -1 for an unknown
    // or destroyed one; empty for calls without a session.
    std::optional<long long> session;
    json::Fields args;
    // The returned value as JSON text; empty for calls without a result (and calls that threw).
    std::optional<std::string> ret;
    json::Fields out;
    std::vector<std::string> warnings;
    // Set when the call threw on request: "std" or "nonstd", and the message.
    std::optional<std::string> exceptionType;
    std::string exceptionWhat;

    void returns(long long value);
    void returnsBool(bool value);
    void threw(std::string type, std::string what);
};

// Writes one call. Thread-safe; seq and thread labels are assigned here, in the order calls
// reach the trace.
void record(const Event& event);

// Names the calling thread in the trace (the host names its UI thread "ui"). Threads never
// named get "t2", "t3", ... in the order their first call reaches the trace.
void setThreadLabel(std::string label);

// In-memory sink, on by default. takeLines returns every line since the last take or clear and
// forgets them; the next call, even an identical one, starts a new line.
std::vector<std::string> takeLines();
void clearLines();
void setMemorySink(bool enabled);

// File sink: lines are appended, each written whole with one write, and a folded call extends the
// last line while it is still the file's end (writers of this library take the file's lock around
// each write, so none appends between the check and the rewrite). The file named
// by the environment variable ZARVO_STANDIN_TRACE is opened at first use; tests may switch to
// another file or close it. openFileSink returns false when the file cannot be opened.
bool openFileSink(const std::string& path);
void closeFileSink();

// Tracing as a whole, on by default. Off, calls are neither recorded nor composed (benchmarks
// measure the caller, not the trace); the stand-ins still read every array they are given.
void setEnabled(bool enabled);
bool enabled();

// Makes the file sink's lines durable on disk. (Every line reaches the file when its call is
// recorded; readers of the live file need no flush.)
void flush();

// Clears the memory sink, restarts seq at 1 and forgets the labels given automatically (names set
// with setThreadLabel stay).
void reset();

} // namespace standin::trace
