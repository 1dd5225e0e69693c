// Splits one fuzz input into the values a target needs, and stops the run on a broken
// expectation so that the fuzzer keeps the input.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Aborts with the failed expectation: libFuzzer saves the input as a crash.
#define FUZZ_EXPECT(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: expectation failed: %s\n", __FILE__, __LINE__,            \
                         #condition);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_data(reinterpret_cast<const char *>(data)), m_size(size)
    {}

    bool atEnd() const { return m_pos >= m_size; }
    size_t remaining() const { return m_size - m_pos; }

    // One byte, 0 once the input is used up.
    uint8_t byte() { return m_pos < m_size ? uint8_t(m_data[m_pos++]) : 0; }
    uint16_t bigEndian16()
    {
        const uint16_t high = byte();
        return uint16_t(high << 8 | byte());
    }
    // Bytes up to the next separator (or the end), the separator dropped: a way to cut an
    // input into fields that mutations keep apart.
    QByteArray field(char separator = '\n')
    {
        const size_t start = m_pos;
        while (m_pos < m_size && m_data[m_pos] != separator)
            ++m_pos;
        const QByteArray bytes(m_data + start, qsizetype(m_pos - start));
        if (m_pos < m_size)
            ++m_pos;
        return bytes;
    }
    // All bytes not yet taken.
    QByteArray rest()
    {
        const QByteArray bytes(m_data + m_pos, qsizetype(m_size - m_pos));
        m_pos = m_size;
        return bytes;
    }

private:
    const char *m_data;
    size_t m_size;
    size_t m_pos = 0;
};
