#pragma once

#include <new>

namespace standin {

// A static object that is never destroyed: the plug-in and other libraries may still call the
// stand-ins from their own static destructors at process exit.
template <typename T>
class NoDestructor {
public:
    NoDestructor() { ::new (static_cast<void*>(&value_)) T(); }
    ~NoDestructor() {}
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;
    T& get() { return value_; }

private:
    union {
        T value_;
    };
};

} // namespace standin
