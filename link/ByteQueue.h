#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes received and not yet read, in a buffer of fixed size, as a UART driver's receive queue
// holds them: what does not fit stays with the sender. Taking bytes moves none of the rest.
class ByteQueue {
 public:
  explicit ByteQueue(size_t capacity) : m_bytes(capacity) {}

  size_t Size() const { return m_size; }
  bool Empty() const { return m_size == 0; }
  size_t Room() const { return m_bytes.size() - m_size; }

  // Appends as many of `data` as there is room for; how many were taken.
  size_t Push(const uint8_t* data, size_t length) {
    size_t n = 0;
    for (; n < length && m_size < m_bytes.size(); ++n, ++m_size) m_bytes[(m_head + m_size) % m_bytes.size()] = data[n];
    return n;
  }
  // Takes up to `length` of the oldest bytes into `out`; how many were taken.
  size_t Pop(uint8_t* out, size_t length) {
    size_t n = 0;
    for (; n < length && m_size > 0; ++n, --m_size) {
      out[n] = m_bytes[m_head];
      m_head = (m_head + 1) % m_bytes.size();
    }
    return n;
  }
  void Clear() {
    m_head = 0;
    m_size = 0;
  }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_head = 0;  // the oldest byte
  size_t m_size = 0;
};
