// Ownership of one object of a decoder library, given back with the library's own release
// function on every way out of the decoder. The pointer is a plain member, so that a library
// call that hands out an object through a pointer argument can write it in place. Any thread.
#pragma once

namespace orv {

template <class T, auto release>
struct library_ref {
    T* p = nullptr;

    library_ref() = default;
    explicit library_ref(T* object) : p(object) {}
    library_ref(const library_ref&) = delete;
    library_ref& operator=(const library_ref&) = delete;
    ~library_ref() { reset(); }

    // Gives the object back now (it may be replaced by a fresh one).
    void reset(T* object = nullptr) {
        if (p) release(p);
        p = object;
    }
};

}  // namespace orv
