#pragma once
// The growable working array of the numeric models: doubles, complex
// doubles, int32 or bools with a size per dimension, stored contiguously in
// column-major order (element (i, j) of an m-row array at i + m*j).
//
// A new array is empty. Every element that growth adds reads zero (0.0, 0,
// false) until it is written, also where the array had shrunk and grows
// again. Storage never shrinks during the array's life; resizing keeps the
// linear contents, as the models expect. The template holds no state of its
// own, so every model may instantiate it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "models/common/ModelConventions.h"

namespace ModelCommon {

template <typename T, int Dims = 1>
class ModelArray {
    static_assert(Dims >= 1, "a working array has at least one dimension");

public:
    ModelArray() { sizes_.fill(0); }

    template <typename... S, typename = std::enable_if_t<sizeof...(S) == Dims>>
    explicit ModelArray(S... sizes) : ModelArray()
    {
        setSize(sizes...);
    }

    ModelArray(const ModelArray& other) : ModelArray()
    {
        *this = other;
    }

    ModelArray& operator=(const ModelArray& other)
    {
        if (this != &other) {
            reserve(other.numel_);
            std::copy(other.data(), other.data() + other.numel_, data());
            if (numel_ > other.numel_) {
                std::fill(data() + other.numel_, data() + numel_, T{});
            }
            numel_ = other.numel_;
            sizes_ = other.sizes_;
        }
        return *this;
    }

    ModelArray(ModelArray&& other) noexcept
        : store_(std::move(other.store_)), capacity_(other.capacity_), numel_(other.numel_), sizes_(other.sizes_)
    {
        other.capacity_ = 0;
        other.numel_ = 0;
        other.sizes_.fill(0);
    }

    ModelArray& operator=(ModelArray&& other) noexcept
    {
        if (this != &other) {
            store_ = std::move(other.store_);
            capacity_ = other.capacity_;
            numel_ = other.numel_;
            sizes_ = other.sizes_;
            other.capacity_ = 0;
            other.numel_ = 0;
            other.sizes_.fill(0);
        }
        return *this;
    }

    // New sizes, one per dimension; negative sizes count as 0 and each size
    // is saturated to the int32 range. An array of more elements than the
    // int32 range holds cannot be had: that throws std::bad_alloc and leaves
    // the array unchanged.
    template <typename... S>
    void setSize(S... sizes)
    {
        static_assert(sizeof...(S) == Dims, "one size per dimension");
        const std::array<std::int64_t, Dims> requested{static_cast<std::int64_t>(sizes)...};
        std::array<int, Dims> newSizes;
        std::int64_t count = 1;
        for (int d = 0; d < Dims; ++d) {
            newSizes[d] = saturateToInt(std::max<std::int64_t>(0, requested[d]));
            count *= newSizes[d];
            if (count > std::numeric_limits<int>::max()) {
                throw std::bad_alloc();
            }
        }
        sizes_ = newSizes;
        const int newNumel = static_cast<int>(count);
        if (newNumel > numel_) {
            reserve(newNumel);
            std::fill(data() + numel_, data() + newNumel, T{});
        }
        numel_ = newNumel;
    }

    // Appends one element to a one-dimensional array.
    void push_back(const T& v)
    {
        static_assert(Dims == 1, "push_back is for one-dimensional arrays");
        const int n = numel_;
        if (n == std::numeric_limits<int>::max()) {
            return;
        }
        setSize(n + 1);
        store_[n] = v;
    }

    void assign(std::initializer_list<T> values)
    {
        static_assert(Dims == 1, "assign is for one-dimensional arrays");
        setSize(static_cast<std::int64_t>(values.size()));
        std::copy(values.begin(), values.begin() + numel_, data());
    }

    int size(int dim) const { return (dim >= 0 && dim < Dims) ? sizes_[dim] : 1; }
    int numel() const { return numel_; }
    bool empty() const { return numel_ == 0; }
    int capacity() const { return capacity_; }

    T* data() { return store_.get(); }
    const T* data() const { return store_.get(); }

    T& operator[](int k) { return store_[k]; }
    const T& operator[](int k) const { return store_[k]; }

    // Column-major element (i, j), 0-based.
    T& operator()(int i, int j) { return store_[i + static_cast<std::int64_t>(sizes_[0]) * j]; }
    const T& operator()(int i, int j) const { return store_[i + static_cast<std::int64_t>(sizes_[0]) * j]; }

private:
    void reserve(int n)
    {
        if (n <= capacity_ || n <= 0) {
            return;
        }
        std::int64_t grown = std::max<std::int64_t>(n, 2 * static_cast<std::int64_t>(capacity_));
        if (grown > std::numeric_limits<int>::max()) {
            grown = std::numeric_limits<int>::max();
        }
        const int newCapacity = static_cast<int>(grown);
        std::unique_ptr<T[]> fresh(new T[static_cast<std::uint32_t>(newCapacity)]());
        if (T* const from = store_.get()) {
            const int live = numel_ < newCapacity ? numel_ : newCapacity;
            for (int k = 0; k < live; ++k) {
                fresh[k] = from[k];
            }
        }
        store_ = std::move(fresh);
        capacity_ = newCapacity;
    }

    std::unique_ptr<T[]> store_;
    int capacity_ = 0;
    int numel_ = 0;
    std::array<int, Dims> sizes_;
};

} // namespace ModelCommon
