// MD5 digests of bytes, texts and files.
#pragma once
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// MD5 (RFC 1321), used to name things after their content; never for passwords.

using TMD5Digest = std::array<std::uint8_t, 16>;

// Incremental digest; the working state is wiped once the digest is taken.
class TMD5
{
public:
    TMD5();
    ~TMD5();
    TMD5(const TMD5&) = delete;
    TMD5& operator=(const TMD5&) = delete;

    void Update(const void* data, std::size_t size);
    void Update(const QByteArray& data) { Update(data.constData(), static_cast<std::size_t>(data.size())); }
    TMD5Digest Final();

private:
    void Block(const std::uint8_t* p);
    void Wipe();

    std::uint32_t state_[4];
    std::uint64_t bytes_ = 0;
    std::uint8_t buffer_[64];
    std::size_t fill_ = 0;
};

// Digest of an 8-bit text (its Windows-1252 bytes).
void md5DigestTexto(const QString& Texto, TMD5Digest& Digest);
// 32 lower-case hexadecimal digits, high nibble first.
QString md5DigestParaHex(const TMD5Digest& Digest);
