// The running-key cipher, Base64 and the alias scrambling; a key setting that is not 50
// ASCII letters is ignored for the built-in one.
#include "Framework/functions/FuncoesCripto.h"

#include "platform/rtl/AnsiCodec.h"

namespace {

// Fixed for every build so alias files written by one build are read by another.
constexpr char kChavePadrao[] = "QmTzKrWbYdNsJvXhLcPfGaRtEwUoIyBnMqZkSeDxHgVjFuClAp";
// sizeof also counts the closing zero byte, hence the minus one. Cifra indexes the key up to its
// 50th letter, so a shorter key would be read past its end.
static_assert(sizeof(kChavePadrao) - 1 == 50);

bool ChaveValida(const QByteArray& k)
{
    if (k.size() != 50)
        return false;
    for (char c : k)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// Adds (sinal 1) or subtracts (sinal -1) one key letter per byte, modulo 256. The letter depends
// only on the byte's position, never on the text, so a second pass with the opposite sign and the
// same key restores the input.
QByteArray Cifra(const QByteArray& texto, int sinal)
{
    const QByteArray chave = ChaveCriptografia();
    QByteArray r(texto.size(), Qt::Uninitialized);
    int k = 1;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const int c = static_cast<unsigned char>(texto.at(i));
        const int key = static_cast<unsigned char>(chave.at(k - 1));
        // The 256 keeps the sum from going negative when subtracting: 10 with key letter 65 gives
        // 201, and adding 65 back to 201 gives 10 again.
        r[i] = static_cast<char>(static_cast<unsigned char>((c + sinal * key + 256) % 256));
        // The first letter therefore serves only the first byte: byte 51 uses letter 2, byte 99
        // letter 50 and byte 100 letter 2 again. Both directions depend on this same sequence.
        k = k == 50 ? 2 : k + 1; // after the 50th position the key restarts at its second letter
    }
    return r;
}

constexpr char kAlfabeto64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlfabeto64; -1 marks a character outside it. "=" also gives -1 here, so the
// decoder tests for it first.
int Valor64(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strips control characters as well as blanks. The unsigned comparison keeps bytes from 128 up,
// which a signed char would show as negative.
QByteArray TrimBytes(const QByteArray& b)
{
    qsizetype s = 0;
    qsizetype e = b.size();
    while (s < e && static_cast<unsigned char>(b.at(s)) <= 32)
        ++s;
    while (e > s && static_cast<unsigned char>(b.at(e - 1)) <= 32)
        --e;
    return b.mid(s, e - s);
}

} // namespace

// The environment is read again on each call, so a changed setting takes effect at the next text;
// Cifra takes one copy and uses it for the whole text.
QByteArray ChaveCriptografia()
{
    const QByteArray configured = qgetenv("ZEQ_CHAVE_CRIPTO");
    return ChaveValida(configured) ? configured : QByteArray(kChavePadrao);
}

QByteArray cripto_e(const QByteArray& Texto)
{
    return Cifra(Texto, 1);
}

QByteArray cripto_d(const QByteArray& Texto)
{
    return Cifra(Texto, -1);
}

QString cripto_e(const QString& Texto)
{
    return AnsiToString(cripto_e(AnsiFromString(Texto)));
}

QString cripto_d(const QString& Texto)
{
    return AnsiToString(cripto_d(AnsiFromString(Texto)));
}

QByteArray Base64Codifica(const QByteArray& Texto)
{
    QByteArray r;
    // The division rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    r.reserve((Texto.size() + 2) / 3 * 4);
    qsizetype i = 0;
    const auto byte = [&](qsizetype at) { return static_cast<unsigned>(static_cast<unsigned char>(Texto.at(at))); };
    for (; i + 2 < Texto.size(); i += 3) {
        const unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        r += kAlfabeto64[v >> 18 & 63];
        r += kAlfabeto64[v >> 12 & 63];
        r += kAlfabeto64[v >> 6 & 63];
        r += kAlfabeto64[v & 63];
    }
    const qsizetype rest = Texto.size() - i;
    if (rest == 1) {
        const unsigned v = byte(i) << 16;
        r += kAlfabeto64[v >> 18 & 63];
        r += kAlfabeto64[v >> 12 & 63];
        r += "==";
    } else if (rest == 2) {
        const unsigned v = byte(i) << 16 | byte(i + 1) << 8;
        r += kAlfabeto64[v >> 18 & 63];
        r += kAlfabeto64[v >> 12 & 63];
        r += kAlfabeto64[v >> 6 & 63];
        r += '=';
    }
    return r;
}

QByteArray Base64Decodifica(const QByteArray& Texto)
{
    if (Texto.size() < 4)
        return {};
    QByteArray r;
    r.reserve(Texto.size() / 4 * 3);
    for (qsizetype i = 0; i + 3 < Texto.size(); i += 4) {
        int v[4];
        // Padding becomes -2 to stay distinct from the -1 of an invalid character; both are
        // negative, so either one in the first two places rejects the text.
        for (int j = 0; j < 4; ++j)
            v[j] = Texto.at(i + j) == '=' ? -2 : Valor64(Texto.at(i + j));
        // "=" only as the last one or two characters of a group; anything else is no Base64.
        const bool pad3 = v[3] == -2;
        const bool pad2 = v[2] == -2;
        if (v[0] < 0 || v[1] < 0 || (pad2 && !pad3) || (!pad2 && v[2] < 0) || (!pad3 && v[3] < 0))
            return {};
        const unsigned n = unsigned(v[0]) << 18 | unsigned(v[1]) << 12 | unsigned(pad2 ? 0 : v[2]) << 6
                           | unsigned(pad3 ? 0 : v[3]);
        r += static_cast<char>(n >> 16 & 0xFF);
        if (!pad2)
            r += static_cast<char>(n >> 8 & 0xFF);
        if (!pad3)
            r += static_cast<char>(n & 0xFF);
    }
    return r;
}

QString CriptografaSenhaConnection(const QString& Usuario, const QString& Senha)
{
    // Base64 comes before the cipher, so the ciphered bytes come from a known, narrow range;
    // DescriptografaSenhaConnection undoes the steps in reverse order.
    const QByteArray u = cripto_e(Base64Codifica(AnsiFromString(Usuario)));
    const QByteArray p = cripto_e(Base64Codifica(AnsiFromString(Senha)));
    const qsizetype n = qMax(u.size(), p.size());
    QByteArray r;
    r.reserve(2 * n);
    for (qsizetype i = 0; i < n; ++i) {
        r += i < u.size() ? u.at(i) : ' ';
        r += i < p.size() ? p.at(i) : ' ';
    }
    return AnsiToString(r);
}

QString DescriptografaSenhaConnection(const QString& Texto)
{
    const QByteArray b = AnsiFromString(Texto);
    QByteArray pares;
    pares.reserve(b.size() / 2);
    // Index 1, 3, 5 and so on are the even positions counted from one, where the password was
    // written.
    for (qsizetype i = 1; i < b.size(); i += 2)
        pares += b.at(i);
    // The blanks must go before deciphering. Trimming cannot cut the password: Base64 characters
    // run from 43 to 122 and key letters from 65 to 122, so a ciphered byte lies between 108 and
    // 244, above the limit of 32.
    return AnsiToString(Base64Decodifica(cripto_d(TrimBytes(pares))));
}
