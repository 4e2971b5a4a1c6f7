#include "standin/noDestructor.h"
#include "standin/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <atomic>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

namespace standin::trace {

void Event::returns(long long value)
{
    ret = fmt::format("{}", value);
}

void Event::returnsBool(bool value)
{
    ret = value ? "true" : "false";
}

void Event::threw(std::string type, std::string what)
{
    exceptionType = std::move(type);
    exceptionWhat = std::move(what);
    ret.reset();
}

namespace {

// Keeps the trace alive for calls made from other libraries' static destructors: the log is
// never destroyed, and its held-back line is written by an exit handler instead.
using ::standin::NoDestructor;

void onExit();

// Thread ids are reused once a thread ends, so a thread is known by a number of its own that
// is never handed out twice: a new worker must not inherit an ended worker's label.
std::uint64_t threadKey()
{
    static std::atomic<std::uint64_t> next{1};
    thread_local const std::uint64_t key = next++;
    return key;
}

class TraceLog {
public:
    TraceLog()
    {
        if (const char* path = std::getenv("ZARVO_STANDIN_TRACE"); path && *path) {
            if (!openFileLocked(path))
                std::fprintf(stderr, "standin trace: cannot open %s: %s\n", path, std::strerror(errno));
        }
        std::atexit(onExit);
    }

    void record(const Event& event)
    {
        std::lock_guard lock(mutex_);
        std::string body = compose(event, labelLocked());
        if (!exited_ && pending_ && pending_->body == body) {
            ++pending_->count;
            return;
        }
        flushLocked();
        Pending line{++seq_, std::move(body), 1};
        if (exited_)
            writeLocked(render(line));
        else
            pending_ = std::move(line);
    }

    void setLabel(std::string label)
    {
        std::lock_guard lock(mutex_);
        namedLabels_[threadKey()] = std::move(label);
    }

    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex_);
        flushLocked();
        return std::exchange(lines_, {});
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        flushLocked();
        lines_.clear();
    }

    void setMemory(bool enabled)
    {
        std::lock_guard lock(mutex_);
        flushLocked();
        memoryEnabled_ = enabled;
        if (!enabled)
            lines_.clear();
    }

    bool openFile(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        flushLocked();
        return openFileLocked(path);
    }

    void closeFile()
    {
        std::lock_guard lock(mutex_);
        flushLocked();
        closeFileLocked();
    }

    void flush()
    {
        std::lock_guard lock(mutex_);
        flushLocked();
    }

    void reset()
    {
        std::lock_guard lock(mutex_);
        flushLocked();
        lines_.clear();
        seq_ = 0;
        autoLabels_.clear();
        nextAutoLabel_ = 2;
    }

    void exitFlush()
    {
        std::lock_guard lock(mutex_);
        flushLocked();
        exited_ = true;
    }

private:
    struct Pending {
        long long seq;
        std::string body;
        long long count;
    };

    static std::string compose(const Event& event, const std::string& label)
    {
        std::string body;
        body.reserve(128 + event.args.members().size());
        body += "\"lib\":" + json::quote(event.lib);
        body += ",\"fn\":" + json::quote(event.fn);
        body += ",\"t\":" + json::quote(label);
        if (event.session)
            body += fmt::format(",\"h\":{}", *event.session);
        if (!event.args.empty())
            body += ",\"args\":" + event.args.object();
        if (event.ret)
            body += ",\"ret\":" + *event.ret;
        if (!event.out.empty())
            body += ",\"out\":" + event.out.object();
        if (!event.warnings.empty()) {
            body += ",\"warn\":[";
            for (std::size_t i = 0; i < event.warnings.size(); ++i) {
                if (i)
                    body += ',';
                body += json::quote(event.warnings[i]);
            }
            body += ']';
        }
        if (event.exceptionType) {
            body += ",\"exc\":{\"type\":" + json::quote(*event.exceptionType) + ",\"what\":" +
                    json::quote(event.exceptionWhat) + "}";
        }
        return body;
    }

    static std::string render(const Pending& line)
    {
        std::string text = fmt::format("{{\"seq\":{},", line.seq);
        text += line.body;
        if (line.count > 1)
            text += fmt::format(",\"repeat\":{}", line.count);
        text += '}';
        return text;
    }

    const std::string& labelLocked()
    {
        const auto id = threadKey();
        if (auto named = namedLabels_.find(id); named != namedLabels_.end())
            return named->second;
        auto [entry, added] = autoLabels_.try_emplace(id);
        if (added)
            entry->second = fmt::format("t{}", nextAutoLabel_++);
        return entry->second;
    }

    void flushLocked()
    {
        if (!pending_)
            return;
        writeLocked(render(*pending_));
        pending_.reset();
    }

    void writeLocked(std::string line)
    {
        if (fd_ >= 0) {
            line += '\n';
            // One write per line on an O_APPEND descriptor keeps lines whole even when another
            // process appends to the same file.
            const char* data = line.data();
            std::size_t left = line.size();
            while (left > 0) {
                const ssize_t written = ::write(fd_, data, left);
                if (written < 0) {
                    if (errno == EINTR)
                        continue;
                    break;
                }
                data += written;
                left -= static_cast<std::size_t>(written);
            }
            line.pop_back();
        }
        if (memoryEnabled_)
            lines_.push_back(std::move(line));
    }

    bool openFileLocked(const std::string& path)
    {
        closeFileLocked();
        fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        return fd_ >= 0;
    }

    void closeFileLocked()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    std::mutex mutex_;
    long long seq_ = 0;
    std::optional<Pending> pending_;
    std::vector<std::string> lines_;
    bool memoryEnabled_ = true;
    int fd_ = -1;
    bool exited_ = false;
    std::map<std::uint64_t, std::string> namedLabels_;
    std::map<std::uint64_t, std::string> autoLabels_;
    int nextAutoLabel_ = 2;
};

TraceLog& traceLog()
{
    static NoDestructor<TraceLog> instance;
    return instance.get();
}

void onExit()
{
    traceLog().exitFlush();
}

} // namespace

namespace {
std::atomic<bool> gEnabled{true};
} // namespace

void setEnabled(bool on)
{
    gEnabled.store(on, std::memory_order_relaxed);
}

bool enabled()
{
    return gEnabled.load(std::memory_order_relaxed);
}

void record(const Event& event)
{
    if (!enabled())
        return;
    traceLog().record(event);
}

void setThreadLabel(std::string label)
{
    traceLog().setLabel(std::move(label));
}

std::vector<std::string> takeLines()
{
    return traceLog().take();
}

void clearLines()
{
    traceLog().clear();
}

void setMemorySink(bool enabled)
{
    traceLog().setMemory(enabled);
}

bool openFileSink(const std::string& path)
{
    return traceLog().openFile(path);
}

void closeFileSink()
{
    traceLog().closeFile();
}

void flush()
{
    traceLog().flush();
}

void reset()
{
    traceLog().reset();
}

} // namespace standin::trace
