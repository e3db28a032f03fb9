// Cipher, Base64 and alias-password scrambling (obfuscation only).
#pragma once
#include <QByteArray>
#include <QString>

// The running-key character cipher, Base64 and the scrambling of alias user names and
// passwords. This is obfuscation, not encryption: anyone with the key reads the texts.
// Texts are 8-bit (Windows-1252, every byte value kept); the QString forms convert
// through that code page.

// The cipher key: 50 ASCII letters. The setting ZEQ_CHAVE_CRIPTO overrides the built-in
// default when it holds exactly 50 ASCII letters. Every build that must read the same
// alias files uses the same key. Never logged.
QByteArray ChaveCriptografia();

QByteArray cripto_e(const QByteArray& Texto);
QByteArray cripto_d(const QByteArray& Texto);
QString cripto_e(const QString& Texto);
QString cripto_d(const QString& Texto);

// RFC 4648 standard alphabet with "=" padding, no line breaks.
QByteArray Base64Codifica(const QByteArray& Texto);
// Whole groups of four only (a trailing partial group is ignored); an input shorter than
// four characters, or holding a character outside the alphabet, gives an empty result.
QByteArray Base64Decodifica(const QByteArray& Texto);

// The scrambled user name at the odd positions, the scrambled password at the even
// ones, the shorter padded with blanks.
QString CriptografaSenhaConnection(const QString& Usuario, const QString& Senha);
// The password read back from a scrambled alias text (the user name is not read).
QString DescriptografaSenhaConnection(const QString& Texto);
