#include "standin/noDestructor.h"
#include "standin/trace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
// never destroyed, and since every line reaches the sinks when its call is recorded, nothing is
// left to write at exit.
using ::standin::NoDestructor;

// Thread ids are reused once a thread ends, so a thread is known by a number of its own that
// is never handed out twice: a new worker must not inherit an ended worker's label.
std::uint64_t threadKey()
{
    static std::atomic<std::uint64_t> next{1};
    thread_local const std::uint64_t key = next++;
    return key;
}

// Holds the file's lock (shared by every writer of this library, in any process) while a line
// is appended or the last one extended.
class FileLock {
public:
    explicit FileLock(int fd) : fd_(fd)
    {
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { ::flock(fd_, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

bool writeAll(int fd, const std::string& text, off_t offset = -1)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = offset < 0 ? ::write(fd, data, left) : ::pwrite(fd, data, left, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
        if (offset >= 0)
            offset += written;
    }
    return true;
}

class TraceLog {
public:
    TraceLog()
    {
        if (const char* path = std::getenv("ZARVO_STANDIN_TRACE"); path && *path) {
            if (!openFileLocked(path))
                std::fprintf(stderr, "standin trace: cannot open %s: %s\n", path, std::strerror(errno));
        }
    }

    void record(const Event& event)
    {
        std::lock_guard lock(mutex_);
        std::string body = compose(event, labelLocked());
        if (last_ && last_->body == body && extendLocked())
            return;
        last_ = Line{++seq_, std::move(body), 1};
        appendLocked();
    }

    void setLabel(std::string label)
    {
        std::lock_guard lock(mutex_);
        namedLabels_[threadKey()] = std::move(label);
    }

    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex_);
        endFoldLocked();
        return std::exchange(lines_, {});
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        endFoldLocked();
        lines_.clear();
    }

    void setMemory(bool enabled)
    {
        std::lock_guard lock(mutex_);
        endFoldLocked();
        memoryEnabled_ = enabled;
        if (!enabled)
            lines_.clear();
    }

    bool openFile(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        endFoldLocked();
        return openFileLocked(path);
    }

    void closeFile()
    {
        std::lock_guard lock(mutex_);
        endFoldLocked();
        closeFileLocked();
    }

    void flush()
    {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0)
            ::fdatasync(fd_);
    }

    void reset()
    {
        std::lock_guard lock(mutex_);
        endFoldLocked();
        lines_.clear();
        seq_ = 0;
        autoLabels_.clear();
        nextAutoLabel_ = 2;
    }

private:
    struct Line {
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

    // Everything of a line up to its count: what a fold leaves as it is.
    static std::string head(const Line& line)
    {
        return fmt::format("{{\"seq\":{},", line.seq) + line.body;
    }

    // The line's end from its count on: what a fold rewrites.
    static std::string tail(const Line& line)
    {
        return line.count > 1 ? fmt::format(",\"repeat\":{}}}", line.count) : std::string("}");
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

    // The next call starts a line of its own, whatever it is.
    void endFoldLocked()
    {
        last_.reset();
        memoryHoldsLast_ = false;
        fileHoldsLast_ = false;
    }

    // Writes last_ as a new line to every sink.
    void appendLocked()
    {
        const std::string text = head(*last_) + tail(*last_);
        fileHoldsLast_ = false;
        if (fd_ >= 0) {
            // One write per line on an O_APPEND descriptor keeps lines whole even when another
            // process appends to the same file.
            FileLock lock(fd_);
            if (writeAll(fd_, text + '\n') && foldableFile_) {
                const off_t end = ::lseek(fd_, 0, SEEK_CUR);
                if (end >= 0) {
                    lastEnd_ = end;
                    lastStart_ = end - static_cast<off_t>(text.size() + 1);
                    fileHoldsLast_ = true;
                }
            }
        }
        memoryHoldsLast_ = memoryEnabled_;
        if (memoryEnabled_)
            lines_.push_back(text);
    }

    // Counts one more call in last_'s line, in place in every sink; false when a sink no longer
    // ends with that line (nothing is changed then).
    bool extendLocked()
    {
        if (memoryEnabled_ && (!memoryHoldsLast_ || lines_.empty()))
            return false;
        if (fd_ >= 0 && !fileHoldsLast_)
            return false;
        Line grown = *last_;
        ++grown.count;
        if (fd_ >= 0) {
            FileLock lock(fd_);
            struct stat st {};
            if (::fstat(fd_, &st) != 0 || st.st_size != lastEnd_)
                return false;
            // The head stays as written; the longer tail overwrites the old one and goes on
            // past it, so a reader never sees a line shorter than before.
            const std::string newTail = tail(grown) + '\n';
            const off_t at = lastStart_ + static_cast<off_t>(head(grown).size());
            if (!writeAll(rewriteFd_, newTail, at)) {
                fileHoldsLast_ = false;
                return false;
            }
            lastEnd_ = at + static_cast<off_t>(newTail.size());
        }
        *last_ = std::move(grown);
        if (memoryEnabled_)
            lines_.back() = head(*last_) + tail(*last_);
        return true;
    }

    bool openFileLocked(const std::string& path)
    {
        closeFileLocked();
        fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return false;
        // Lines are extended in place only in a regular file (not a pipe or a terminal), through
        // a descriptor of its own: a positioned write on an O_APPEND one would append.
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            rewriteFd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        foldableFile_ = rewriteFd_ >= 0;
        return true;
    }

    void closeFileLocked()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (rewriteFd_ >= 0)
            ::close(rewriteFd_);
        fd_ = rewriteFd_ = -1;
        foldableFile_ = false;
        fileHoldsLast_ = false;
    }

    std::mutex mutex_;
    long long seq_ = 0;
    // The last line written, while a call may still fold into it.
    std::optional<Line> last_;
    std::vector<std::string> lines_;
    bool memoryEnabled_ = true;
    bool memoryHoldsLast_ = false;
    int fd_ = -1;
    int rewriteFd_ = -1;
    bool foldableFile_ = false;
    // Where last_'s line lies in the file, while it is the file's end as this process left it.
    bool fileHoldsLast_ = false;
    off_t lastStart_ = 0;
    off_t lastEnd_ = 0;
    std::map<std::uint64_t, std::string> namedLabels_;
    std::map<std::uint64_t, std::string> autoLabels_;
    int nextAutoLabel_ = 2;
};

TraceLog& traceLog()
{
    static NoDestructor<TraceLog> instance;
    return instance.get();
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
