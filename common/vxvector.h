// Fixed-capacity containers that never grow: their slots live inside the owning object.
//
// vxvector<T,N>: N slots of owned element pointers and a count. The owner makes an element with
// vxNew (or new) and hands it over; the vector deletes it when it is removed or the vector is
// emptied. A full vector refuses an element (the caller keeps it); a bad index gives none.
//
// fixedArray<T,N>: N element values copied in and out, and a count. A full array refuses a value;
// a bad index is answered with the first slot. Slots start value-initialised, so that answer
// never reads uninitialised memory.
//
// Every refusal is reported through vxcLogError with source "vxvector" (vxvectorRefused), out of line so that
// the users of this header do not all depend on the log's header. Nothing throws.
// Element equality (addUnique, removeValue, pushUnique) is vxElementEquals, which falls back to
// operator==; an element type may overload it.
#pragma once

#include "common/vxalloc.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Reports a refusal; the line tells which one.
void vxvectorRefused(int line);

template <class A, class B>
bool vxElementEquals(const A& a, const B& b) {
  return a == b;
}

template <class T, std::uint32_t N>
class vxvector {
  static_assert(N > 0);

 public:
  T* item[N];
  std::uint32_t count;
  const std::uint32_t& countRef;
  std::uint32_t capacity;

  vxvector() : item{}, count(0), countRef(count), capacity(N) {}
  vxvector(const vxvector& other) : item{}, count(0), countRef(count), capacity(N) { copyFrom(other); }
  vxvector& operator=(const vxvector& other) {
    // Copying onto itself would delete the elements it is about to copy.
    if (this != &other) {
      deleteAll();
      copyFrom(other);
    }
    return *this;
  }
  // Owners empty their vectors with deleteAll; the destructor does it too so nothing leaks.
  ~vxvector() { deleteAll(); }

  bool push(T* element) {
    if (count >= N) {
      vxvectorRefused(199);
      return false;
    }
    item[count++] = element;
    return true;
  }

  bool addUnique(T* element) {
    if (count >= N) {
      vxvectorRefused(212);
      return false;
    }
    if (element != nullptr) {
      for (std::uint32_t i = 0; i < count; ++i)
        if (item[i] == element || (item[i] != nullptr && vxElementEquals(*item[i], *element))) return false;
    }
    item[count++] = element;
    return true;
  }

  T* at(std::uint32_t index) const {
    if (index >= count || index >= N) {
      vxvectorRefused(284);
      return nullptr;
    }
    return item[index];
  }

  bool removeAt(std::uint32_t index) {
    if (index >= count || index >= N) {
      vxvectorRefused(239);
      return false;
    }
    delete item[index];
    for (std::uint32_t i = index; i + 1 < count && i + 1 < N; ++i) item[i] = item[i + 1];
    --count;
    item[count] = nullptr;
    return true;
  }

  template <class V>
  bool removeValue(const V& value) {
    for (std::uint32_t i = 0; i < count; ++i)
      if (item[i] != nullptr && vxElementEquals(*item[i], value)) return removeAt(i);
    return false;
  }

  void deleteAll() {
    // Every held element is deleted, also those behind an empty slot, so none is leaked.
    for (std::uint32_t i = 0; i < count; ++i) {
      delete item[i];
      item[i] = nullptr;
    }
    count = 0;
  }

  T* operator[](std::uint32_t index) const { return at(index); }
  T* const* begin() const { return item; }
  T* const* end() const { return item + count; }

 private:
  void copyFrom(const vxvector& other) {
    for (std::uint32_t i = 0; i < other.count; ++i) {
      T* copy = nullptr;
      if (other.item[i] != nullptr) {
        copy = vxNew<T>(*other.item[i]);
        if (copy == nullptr) {
          // Out of memory: keep the elements copied so far, each owned exactly once.
          vxvectorRefused(165);
          return;
        }
      }
      item[count++] = copy;
    }
  }
};

template <class T, std::uint32_t N>
class fixedArray {
  static_assert(N > 0);

 public:
  T item[N];
  std::uint32_t count;
  const std::uint32_t& countRef;
  std::uint32_t capacity;

  fixedArray() : item{}, count(0), countRef(count), capacity(N) {}
  fixedArray(const fixedArray& other) : count(other.count), countRef(count), capacity(N) {
    for (std::uint32_t i = 0; i < N; ++i) item[i] = other.item[i];
  }
  fixedArray& operator=(const fixedArray& other) {
    if (this != &other) {
      for (std::uint32_t i = 0; i < N; ++i) item[i] = other.item[i];
      count = other.count;
    }
    return *this;
  }

  bool push(const T& value) {
    if (count >= N) {
      vxvectorRefused(380);
      return false;
    }
    item[count++] = value;
    return true;
  }

  bool pushUnique(const T& value) {
    for (std::uint32_t i = 0; i < count; ++i)
      if (vxElementEquals(item[i], value)) return false;
    if (count >= N) {
      vxvectorRefused(392);
      return false;
    }
    item[count++] = value;
    return true;
  }

  T& at(std::uint32_t index) {
    if (index >= count || index >= N) {
      vxvectorRefused(436);
      return item[0];
    }
    return item[index];
  }
  const T& at(std::uint32_t index) const { return const_cast<fixedArray*>(this)->at(index); }
  T& operator[](std::uint32_t index) { return at(index); }
  const T& operator[](std::uint32_t index) const { return at(index); }

  bool erase(std::uint32_t index) {
    if (index >= count || index >= N) {
      vxvectorRefused(473);
      return false;
    }
    for (std::uint32_t i = index; i + 1 < count && i + 1 < N; ++i) item[i] = item[i + 1];
    --count;
    return true;
  }

  void clear() { count = 0; }

  T* begin() { return item; }
  T* end() { return item + count; }
  const T* begin() const { return item; }
  const T* end() const { return item + count; }
};
