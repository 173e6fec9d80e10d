#pragma once
// A sequence that grows at the back and is cut at the front, as the output
// store's line starts and style runs are: a vector with a moving start, so
// the back is as cheap as a vector's and a cut front costs nothing until the
// dead part is as long as the live one. Iterators are the vector's; any
// change may move them.
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

template <typename T>
class CFrontQueue
{
public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    void assign(std::size_t n, const T& value)
    {
        m_vec.assign(n, value);
        m_nHead = 0;
    }
    std::size_t size() const { return m_vec.size() - m_nHead; }
    bool empty() const { return size() == 0; }
    T& operator[](std::size_t i) { return m_vec[m_nHead + i]; }
    const T& operator[](std::size_t i) const { return m_vec[m_nHead + i]; }
    T& front() { return m_vec[m_nHead]; }
    const T& front() const { return m_vec[m_nHead]; }
    T& back() { return m_vec.back(); }
    const T& back() const { return m_vec.back(); }
    iterator begin() { return m_vec.begin() + static_cast<std::ptrdiff_t>(m_nHead); }
    iterator end() { return m_vec.end(); }
    const_iterator begin() const { return m_vec.begin() + static_cast<std::ptrdiff_t>(m_nHead); }
    const_iterator end() const { return m_vec.end(); }

    void push_back(const T& value) { m_vec.push_back(value); }
    // Built in place: a value made first and then copied in costs a stall
    // where the copy reads what was just written.
    template <typename... Args>
    void emplace_back(Args&&... args)
    {
        m_vec.emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { m_vec.pop_back(); }
    void pop_front()
    {
        ++m_nHead;
        if (m_nHead >= 1024 && m_nHead * 2 >= m_vec.size()) {
            m_vec.erase(m_vec.begin(), m_vec.begin() + static_cast<std::ptrdiff_t>(m_nHead));
            m_nHead = 0;
        }
    }
    iterator erase(const_iterator first, const_iterator last) { return m_vec.erase(first, last); }
    iterator erase(const_iterator at) { return m_vec.erase(at); }
    iterator insert(const_iterator at, const T& value) { return m_vec.insert(at, value); }
    template <typename It>
    iterator insert(const_iterator at, It first, It last)
    {
        return m_vec.insert(at, first, last);
    }
    void swap(CFrontQueue& other)
    {
        m_vec.swap(other.m_vec);
        std::swap(m_nHead, other.m_nHead);
    }

private:
    std::vector<T> m_vec;
    std::size_t m_nHead = 0;
};
