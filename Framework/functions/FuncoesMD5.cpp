// MD5 after RFC 1321; the working state is wiped once the digest is taken.
#include "Framework/functions/FuncoesMD5.h"

#include "platform/rtl/AnsiCodec.h"

#include <cstring>

namespace {

// Computes MD5 digests of byte streams and of text. Update gathers input into 64-byte blocks,
// Block mixes each one into the four state words, and Final pads, reads out the digest and wipes
// the object. The text helper feeds 8-bit code page bytes through this path, and a second helper
// prints a digest as hex. This table supplies one additive constant for each of the 64 steps.
constexpr std::uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Needs a count from 1 to 31, as a shift by 32 is undefined; the table above stays within 4 to 23.
inline std::uint32_t Rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Clearing memory the compiler may not drop.
void SecureZero(void* p, std::size_t n)
{
    // Writes through a volatile pointer count as visible effects, so they stay even though the
    // memory is not read again.
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--)
        *v++ = 0;
}

} // namespace

TMD5::TMD5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, buffer_{} {}

TMD5::~TMD5()
{
    Wipe();
}

// Zeroes the state instead of restoring its start values, so an object cannot hash a second
// message after Final.
void TMD5::Wipe()
{
    SecureZero(state_, sizeof state_);
    SecureZero(buffer_, sizeof buffer_);
    bytes_ = 0;
    fill_ = 0;
}

void TMD5::Block(const std::uint8_t* p)
{
    std::uint32_t m[16];
    // Builds each word low byte first, whatever the host's byte order or the pointer's alignment:
    // 01 02 03 04 gives 0x04030201.
    for (int i = 0; i < 16; ++i)
        m[i] = std::uint32_t(p[4 * i]) | std::uint32_t(p[4 * i + 1]) << 8 | std::uint32_t(p[4 * i + 2]) << 16
               | std::uint32_t(p[4 * i + 3]) << 24;
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // Each group of 16 steps has its own mixing function and word order. The first g of each group
    // is 0, 1, 5 and 0: for i = 32, (96 + 5) % 16 = 5. The sums rely on unsigned wrap-around at 32
    // bits.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const std::uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + K[i] + m[g], S[i]);
        a = t;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    // These words are a copy of the input, so they are wiped as well.
    SecureZero(m, sizeof m);
}

void TMD5::Update(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_ += size;
    if (fill_ > 0) {
        // With 60 bytes waiting and 10 arriving, 4 complete the block and the other 6 are buffered
        // below. On return fill_ is below 64.
        const std::size_t take = std::min(size, 64 - fill_);
        std::memcpy(buffer_ + fill_, p, take);
        fill_ += take;
        p += take;
        size -= take;
        if (fill_ < 64)
            return;
        Block(buffer_);
        fill_ = 0;
    }
    for (; size >= 64; size -= 64, p += 64)
        Block(p);
    if (size > 0) {
        std::memcpy(buffer_, p, size);
        fill_ = size;
    }
}

TMD5Digest TMD5::Final()
{
    // Taken before padding, because the Update calls below also raise bytes_.
    const std::uint64_t bits = bytes_ * 8;
    const std::uint8_t pad = 0x80;
    Update(&pad, 1);
    const std::uint8_t zero = 0;
    // Leaves 8 bytes for the length. With 60 bytes buffered, the marker and 3 zeros finish that
    // block, and 56 zeros start another.
    while (fill_ != 56)
        Update(&zero, 1);
    // The length goes in low byte first and completes the last block, so the state is final before
    // it is read.
    std::uint8_t len[8];
    for (int i = 0; i < 8; ++i)
        len[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Update(len, 8);
    TMD5Digest digest;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[size_t(4 * i + j)] = static_cast<std::uint8_t>(state_[i] >> (8 * j));
    Wipe();
    return digest;
}

// Accented text hashes differently here than its UTF-8 form would, so compare with digests made
// from the same code page.
void md5DigestTexto(const QString& Texto, TMD5Digest& Digest)
{
    TMD5 md5;
    md5.Update(AnsiFromString(Texto));
    Digest = md5.Final();
}

// Each byte gives two lower-case digits, so 0x0F becomes "0f" and the length is 32.
QString md5DigestParaHex(const TMD5Digest& Digest)
{
    static const char hex[] = "0123456789abcdef";
    QString r;
    r.reserve(32);
    for (std::uint8_t b : Digest) {
        r += QLatin1Char(hex[b >> 4]);
        r += QLatin1Char(hex[b & 15]);
    }
    return r;
}
