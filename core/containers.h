// The library's array and owning pointer-vector templates, and the record that
// holds one metadata item.
#ifndef PX_CORE_CONTAINERS_H
#define PX_CORE_CONTAINERS_H

#include "pexilar_win.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// {count, data}: an owned array whose size changes by reallocation.
template <class T>
class PXArray {
public:
    PXArray() = default;
    PXArray(const PXArray &other) { Assign(other); }
    PXArray &operator=(const PXArray &other) {
        if (this != &other) Assign(other);
        return *this;
    }
    PXArray(PXArray &&other) noexcept : count_(other.count_), data_(other.data_) {
        other.count_ = 0;
        other.data_ = nullptr;
    }
    PXArray &operator=(PXArray &&other) noexcept {
        if (this != &other) {
            Release();
            std::swap(count_, other.count_);
            std::swap(data_, other.data_);
        }
        return *this;
    }
    ~PXArray() { Release(); }

    // Keeps the contents when n is the current count; otherwise the old
    // contents go and n fresh elements are allocated. Returns the data, or
    // null (the array then empty) for n <= 0 or a failed allocation.
    T *SetSize(int n) {
        if (n == count_ && data_) return data_;
        Release();
        if (n <= 0) return nullptr;
        data_ = new (std::nothrow) T[static_cast<size_t>(n)];
        if (data_) count_ = n;
        return data_;
    }
    void Release() {
        delete[] data_;
        data_ = nullptr;
        count_ = 0;
    }
    int Size() const { return count_; }
    T *Data() { return data_; }
    const T *Data() const { return data_; }

    void Assign(const PXArray &other) {
        if (!SetSize(other.count_)) return;
        std::copy(other.data_, other.data_ + other.count_, data_);
    }
    // The elements of `other` from `start` on; FALSE when start is beyond them.
    BOOL AssignTail(const PXArray &other, int start) {
        if (start < 0 || start > other.count_) return FALSE;
        if (SetSize(other.count_ - start)) std::copy(other.data_ + start, other.data_ + other.count_, data_);
        return TRUE;
    }
    BOOL SetFromBuffer(const T *source, int n) {
        if (!SetSize(n)) return FALSE;
        std::copy(source, source + n, data_);
        return TRUE;
    }

private:
    int count_ = 0;
    T *data_ = nullptr;
};

// A vector of pointers that owns its elements.
template <class T>
class PXPtrVector {
public:
    PXPtrVector() = default;
    PXPtrVector(const PXPtrVector &) = delete;
    PXPtrVector &operator=(const PXPtrVector &) = delete;
    virtual ~PXPtrVector() { Clear(); }

    int Count() const { return static_cast<int>(items_.size()); }
    // Raises std::out_of_range for an index at or beyond the count.
    T *At(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= items_.size()) throw std::out_of_range("PXPtrVector index");
        return items_[static_cast<size_t>(index)];
    }
    T *GetAt(int index) const { return At(index); }
    // Takes ownership; the element is deleted if it cannot be stored.
    void Add(T *item) {
        try {
            items_.push_back(item);
        } catch (...) {
            delete item;
            throw;
        }
    }
    // Removes and deletes the element at a valid index.
    void RemoveAt(int index) {
        T *item = At(index);
        items_.erase(items_.begin() + index);
        delete item;
    }
    void Clear() {
        for (T *item : items_) delete item;
        items_.clear();
    }

private:
    std::vector<T *> items_;
};

// One metadata item: a JPEG marker or comment, or a KVX or ZRL tag.
struct CFileDataTag {
    UINT32 id = 0;
    std::string text;
    PXArray<uint8_t> data;
};

#endif
